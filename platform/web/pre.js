// pre.js -- the web platform's start: before the game's main() runs, every
// file of Data/ (listed at build time in pinchwellDataFiles) is fetched from
// beside the page into the program's file system, where the game opens
// ./Data/... as it does on the desktop.
//
// DEPENDENCIES: fetch, and Emscripten's file system in memory.
// LIMITATIONS: only the files listed at build time are fetched. A file the
// host does not have, or that cannot be fetched, is simply not there, as a
// missing file is on the desktop: the game runs without it.
// The fetches start at once, beside the program's own download.
var pinchwellData = Promise.all(pinchwellDataFiles.map(function (name) {
  return fetch('Data/' + encodeURIComponent(name))
    .then(function (response) { return response.ok ? response.arrayBuffer() : null; })
    .then(function (bytes) { return [name, bytes]; }, function () { return [name, null]; });
}));
Module['preRun'] = [].concat(Module['preRun'] || [], function () {
  addRunDependency('pinchwell-data');
  pinchwellData.then(function (files) {
    FS.mkdir('/Data');
    files.forEach(function (file) {
      // one not there is simply missing
      if (file[1]) FS.writeFile('/Data/' + file[0], new Uint8Array(file[1]));
    });
    removeRunDependency('pinchwell-data');
  });
});
