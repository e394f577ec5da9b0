// pre.js -- the web platform's start: before the game's main() runs, every
// picture and other file of Data/ (listed at build time in
// pinchwellDataFiles) is fetched from beside the page into the program's
// file system, where the game opens ./Data/... as it does on the desktop.
// The sound files are fetched only once the game has shown its first frame
// (library_pinchwell.js starts them), so that on a slow network the
// cabinet shows without waiting for its tune; each is put into Data/ as it
// arrives and the program is told (web_sound.cpp).
//
// DEPENDENCIES: fetch, and Emscripten's file system in memory.
// LIMITATIONS: only the files listed at build time are fetched. A file the
// host does not have, or that cannot be fetched, is simply not there, as a
// missing file is on the desktop: the game runs without it.
// The fetches of the pictures start at once, beside the program's own
// download.
function pinchwellIsSound(name) {
  return /\.(wav|mp3|ogg)$/i.test(name);
}
// A file's bytes read as they come, into one array made at the size the
// host says (grown if it gives more), which the file system then keeps:
// the browser has no whole body to put together at the end, which on a
// slow phone holds the frames for as long as it takes to copy a tune.
// null if the host does not give the file.
function pinchwellFetch(name) {
  return fetch('Data/' + encodeURIComponent(name)).then(function (response) {
    if (!response.ok) return null;
    if (!response.body || !response.body.getReader) {
      return response.arrayBuffer().then(function (b) { return new Uint8Array(b); });
    }
    var reader = response.body.getReader();
    // a compressed body's length is not the file's, and no file the
    // program takes is over 160 MB
    var said = response.headers.get('Content-Encoding') ? 0 : Number(response.headers.get('Content-Length'));
    var bytes = new Uint8Array(said > 0 && said <= 160 * 1048576 ? said : 65536);
    var used = 0;
    var more = function (part) {
      if (part.done) return bytes.subarray(0, used);
      var chunk = part.value;
      if (used + chunk.length > bytes.length) {
        var grown = new Uint8Array(Math.max(used + chunk.length, 2 * bytes.length));
        grown.set(bytes.subarray(0, used));
        bytes = grown;
      }
      bytes.set(chunk, used);
      used += chunk.length;
      return reader.read().then(more);
    };
    return reader.read().then(more);
  }).catch(function () { return null; });
}
var pinchwellData = Promise.all(pinchwellDataFiles.filter(function (name) {
  return !pinchwellIsSound(name);
}).map(function (name) {
  return pinchwellFetch(name).then(function (bytes) { return [name, bytes]; });
}));

// The sound files, by their path in the program ('Data/name'): 0 while on
// their way, 1 once in Data/, 2 when the host did not give them.
var pinchwellSounds = {
  arrival: {},
  started: false,
  fetch: function () {
    if (pinchwellSounds.started) return;
    pinchwellSounds.started = true;
    var names = pinchwellDataFiles.filter(pinchwellIsSound);
    Promise.all(names.map(function (name) {
      return pinchwellFetch(name).then(function (bytes) {
        var path = 'Data/' + name;
        try {
          // the file system keeps the array itself: no copy
          if (bytes) FS.writeFile('/' + path, bytes, {canOwn: true});
          pinchwellSounds.arrival[path] = bytes ? 1 : 2;
        } catch (e) {
          pinchwellSounds.arrival[path] = 2;
        }
        // a program that has ended (or never ran) has no use for them
        if (runtimeInitialized && !ABORT) Module['_pw_web_sounds_arrived']();
      });
    })).then(function () {
      document.dispatchEvent(new CustomEvent('pinchwell', {detail: 'sounds-fetched'}));
    });
  },
};
pinchwellDataFiles.filter(pinchwellIsSound).forEach(function (name) {
  pinchwellSounds.arrival['Data/' + name] = 0;
});

Module['preRun'] = [].concat(Module['preRun'] || [], function () {
  addRunDependency('pinchwell-data');
  FS.mkdir('/Data');
  pinchwellData.then(function (files) {
    files.forEach(function (file) {
      // one not there is simply missing; the file system keeps the array
      if (file[1]) FS.writeFile('/Data/' + file[0], file[1], {canOwn: true});
    });
    removeRunDependency('pinchwell-data');
  });
});

// Settings of the program's environment, as a shell gives them to the
// desktop program: whoever made the page may set Module.pinchwellEnv (the
// benchmarks set PINCHWELL_WHOLE_FRAMES to measure the whole-frame way).
Module['preRun'] = [].concat(Module['preRun'] || [], function () {
  var env = Module['pinchwellEnv'];
  if (!env) return;
  Object.keys(env).forEach(function (name) {
    if (/^PINCHWELL_[A-Z_]+$/.test(name)) ENV[name] = String(env[name]);
  });
});

// The AudioContext the sounds play through, made while the page still
// waits for the program's bytes, when its cost (tens of milliseconds of
// the page's thread on a slow phone) holds nothing up; made later, it
// would cost frames. It waits for the first gesture as any would; the
// program takes it once (library_pinchwell.js) and makes its own after a
// New game.
var pinchwellOutput = {
  early: null,
  make: function () {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return null;
    // the cabinet's sounds are all 44.1 kHz: played at that rate they keep
    // their exact length
    try { return new Context({sampleRate: 44100}); } catch (e) { /* no such rate */ }
    try { return new Context(); } catch (e) { return null; }
  },
  taken: false,
  take: function () {
    var a = pinchwellOutput.early;
    pinchwellOutput.early = null;
    pinchwellOutput.taken = true;
    return a;
  },
};
// (a task of its own, not a part of the script's, which is long already)
setTimeout(function () {
  if (!pinchwellOutput.early && !pinchwellOutput.taken) pinchwellOutput.early = pinchwellOutput.make();
}, 0);

// The picture's size on the page by the program's own rule (pw_web_fit,
// the same as every system's): in a stage of areaw x areah screen pixels,
// its width a whole number of steps of the screen's pixels. null until the
// program runs; the page fits again then (Module.pinchwellRefit).
Module['pinchwellFit'] = function (areaw, areah, step) {
  if (!runtimeInitialized || ABORT) return null;
  var at = Module['_pw_web_fit'](areaw, areah, step) >> 2;
  return {width: HEAP32[at], height: HEAP32[at + 1], whole: HEAP32[at + 2], up: HEAP32[at + 3]};
};
