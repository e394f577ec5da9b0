// demo_link.js -- the page's side of New game and demos. Every game is
// recorded in the program (web_main.cpp); once the result has been shown,
// or the game has ended, the page offers it: "Save this game" downloads the
// demo, "Share a link" gives a link that carries it in its fragment,
// compressed (#demo=, raw deflate in base64url). A page opened with such a
// link plays that game back first. "New game" starts a fresh cabinet at
// once, in the same page while the program runs, by starting the page
// again once the game has ended or the program has failed.
//
// A link's demo is outside input, as a demo file is: at most LINK_LIMIT
// characters, inflated to at most TEXT_LIMIT bytes (the stream is cut off
// there, never inflated whole), and then checked by the program's own demo
// reader; one that fails any of it is named in one line, on the page and
// its console, and the game starts as usual.
//
// Built into pinchwell.js ahead of the program (a --pre-js, as pre.js).
// DEPENDENCIES: CompressionStream and DecompressionStream ('deflate-raw');
// the system's share sheet (navigator.share) or the clipboard where there
// is one.
(function () {
  'use strict';
  var LINK_LIMIT = 8192;
  var TEXT_LIMIT = 1 << 20;  // the program's own limit for a demo
  var PREFIX = '#demo=';
  var SCORED = /^#score=(\d{1,12})&demo=/;

  function toBase64Url(bytes) {
    var s = '';
    for (var i = 0; i < bytes.length; i++) s += String.fromCharCode(bytes[i]);
    return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function fromBase64Url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error('not a demo link');
    var s;
    try {
      s = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    } catch (e) {
      // the browser's own words about it are no help to a player
      throw new Error('not a demo link');
    }
    var bytes = new Uint8Array(s.length);
    for (var i = 0; i < s.length; i++) bytes[i] = s.charCodeAt(i);
    return bytes;
  }

  async function deflate(text) {
    var stream = new Blob([text]).stream().pipeThrough(new CompressionStream('deflate-raw'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // Inflated up to TEXT_LIMIT bytes; beyond that the stream is cancelled.
  async function inflate(bytes) {
    var reader = new Blob([bytes]).stream()
      .pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    var parts = [];
    var size = 0;
    for (;;) {
      var r;
      try {
        r = await reader.read();
      } catch (e) {
        throw new Error('not a demo link (its data is not compressed as one)');
      }
      if (r.done) break;
      size += r.value.length;
      if (size > TEXT_LIMIT) {
        reader.cancel();
        throw new Error('larger than the 1 MiB a demo may have, not a demo');
      }
      parts.push(r.value);
    }
    var all = new Uint8Array(size);
    var at = 0;
    parts.forEach(function (p) { all.set(p, at); at += p.length; });
    // bytes that are not UTF-8 stay visible as such to the demo reader
    return new TextDecoder('utf-8').decode(all);
  }

  function show(line) {
    var p = document.getElementById('pw-demo-said');
    if (p) {
      p.textContent = line;
      p.hidden = false;
    }
  }
  function say(line) {
    console.error('pinchwell: ' + line);
    show(line);
  }

  // The program's own line about the link's demo (its reader refused it)
  // reaches the page as well as the console.
  var LINKS_LINE = "pinchwell: the link's demo: ";
  // (Emscripten's own prints it as a warning)
  var printErr = Module['printErr'] || function (text) { console.warn(text); };
  Module['printErr'] = function (text) {
    printErr(text);
    if (String(text).indexOf(LINKS_LINE) === 0) show(String(text).slice('pinchwell: '.length));
  };

  // The link of a demo: its score (from its closing line) for whoever
  // reads it, the demo itself compressed.
  async function linkOf(text) {
    var end = /\nend \d+ score (\d+)\n?$/.exec(text);
    var head = end ? '#score=' + end[1] + '&demo=' : PREFIX;
    return location.href.split('#')[0] + head + toBase64Url(await deflate(text));
  }

  var hash = location.hash;
  var scored = SCORED.exec(hash);
  var linked = scored ? scored[0].length : hash.startsWith(PREFIX) ? PREFIX.length : 0;
  if (linked > 0) {
    Module['preRun'] = [].concat(Module['preRun'] || [], function () {
      addRunDependency('pinchwell-link');
      Promise.resolve().then(function () {
        var data = hash.slice(linked);
        if (data.length > LINK_LIMIT) {
          throw new Error('longer than the ' + LINK_LIMIT + ' characters a demo link may have');
        }
        return inflate(fromBase64Url(data));
      }).then(function (text) {
        Module['pinchwellLinkDemo'] = text;
      }, function (e) {
        say("the link's demo: " + e.message);
      }).then(function () {
        removeRunDependency('pinchwell-link');
      });
    });
  }

  // ---- the buttons -------------------------------------------------------

  function demoText() {
    var f = Module['_pw_demo_text'];
    return f ? UTF8ToString(f()) : '';
  }

  // The program can be asked things: it has started and has not failed.
  function running() {
    return runtimeInitialized && !ABORT;
  }

  // The page's buttons (index.html): New game, Save and Share beside the
  // keys under the cabinet, the same in the touch layout's menu, New game
  // in the note that the game has ended and as "Play this cabinet" in the
  // note of a replay; the link shows in the page's notes.
  function ready() {
    var $ = function (id) { return document.getElementById(id); };
    var link = $('pw-link');
    if (!$('pw-new-game') || !link) return;  // a page of someone else's
    var offers = document.querySelectorAll('[data-offer]');
    var ended = false;

    function blur(e) { e.currentTarget.blur(); }
    // A fresh cabinet, as F2 held starts one: in place while the program
    // runs; once the game has ended (Escape) or the program has failed, by
    // starting the page again (an installed app has no reload button of its
    // own). A program still on its way brings a fresh cabinet anyway.
    function newGame(e) {
      blur(e);
      if (ended || ABORT) {
        location.hash = '';
        location.reload();
      } else if (running()) {
        Module['_pw_new_game']();
      }
    }
    ['pw-new-game', 'm-new', 'again', 'replay-play'].forEach(function (id) {
      if ($(id)) $(id).addEventListener('click', newGame);
    });
    function save(e) {
      blur(e);
      var text = demoText();
      if (!text) return;
      var a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([text], {type: 'text/plain'}));
      a.download = 'pinchwell.demo';
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(function () { URL.revokeObjectURL(a.href); }, 10000);
    }
    // The link shown under the cabinet, and handed on: to the system's
    // share sheet where there is one, else to the clipboard; the page says
    // which, or that the player copies it from the box.
    var said = $('pw-link-said');
    function tell(line) {
      if (!said) return;
      said.textContent = line;
      said.hidden = false;
    }
    async function offerLink(text) {
      var url = await linkOf(text);
      link.value = url;
      link.hidden = false;
      document.dispatchEvent(new CustomEvent('pinchwell', {detail: 'link'}));
      if (navigator.share) {
        try {
          await navigator.share({title: 'Pinchwell', text: 'A game of Pinchwell, to watch again', url: url});
          tell('The link to this game is shared.');
          return;
        } catch (err) {
          if (err && err.name === 'AbortError') {
            tell('Not shared. The link to this game is above.');
            return;
          }
          // no share sheet after all: the clipboard
        }
      }
      try {
        await navigator.clipboard.writeText(url);
        tell('The link to this game is copied: paste it to share it.');
      } catch (err) {
        link.select();
        tell('Copy the link above to share this game.');
      }
    }
    async function share(e) {
      blur(e);
      var text = demoText();
      if (!text) return;
      await offerLink(text);
    }
    ['pw-save', 'm-save'].forEach(function (id) { if ($(id)) $(id).addEventListener('click', save); });
    ['pw-share', 'm-share'].forEach(function (id) { if ($(id)) $(id).addEventListener('click', share); });

    // offered once the result has been shown, or the game has ended; a
    // program that has failed will show neither, and is asked no more
    var offering = setInterval(function () {
      if (ABORT) {
        clearInterval(offering);
        return;
      }
      var over = ended || (running() && Module['_pw_game_over']() === 1);
      offers.forEach(function (b) { b.hidden = !over; });
    }, 250);
    document.addEventListener('pinchwell', function (e) {
      if (e.detail === 'ended') ended = true;
    });
    hallOfFame($, blur, offerLink);
  }

  // ---- the hall of fame ----------------------------------------------------

  function download(text, name) {
    var a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([text], {type: 'text/plain'}));
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(a.href); }, 10000);
  }

  function hallOfFame($, blur, offerLink) {
    var dialog = $('fame');
    if (!dialog) return;
    var list = $('fame-list');
    var said = $('fame-said');
    var fame = function () { return Module['pinchwellFame']; };
    function render() {
      var entries = fame() ? fame().table() : [];
      list.textContent = '';
      $('fame-empty').hidden = entries.length > 0;
      entries.forEach(function (e) {
        var li = document.createElement('li');
        li.className = e.proven ? 'entry' : 'entry marked';
        var what = document.createElement('span');
        what.textContent = (e.rank > 0 ? e.rank + '. ' : '') + e.initials + ' ' + e.score +
          ' ' + e.date + (e.proven ? '' : ' (not counted: ' + e.why + ')');
        li.appendChild(what);
        var watch = document.createElement('button');
        watch.type = 'button';
        watch.textContent = 'Watch';
        watch.addEventListener('click', async function (ev) {
          blur(ev);
          // the page again, with the entry's game: the program plays it
          history.replaceState(null, '', await linkOf(e.demo));
          location.reload();
        });
        var share = document.createElement('button');
        share.type = 'button';
        share.textContent = 'Share a link';
        share.addEventListener('click', function (ev) {
          blur(ev);
          offerLink(e.demo);
        });
        li.appendChild(watch);
        li.appendChild(share);
        list.appendChild(li);
      });
    }
    function open(on) {
      dialog.hidden = !on;
      if (on) {
        said.hidden = true;
        render();
      }
    }
    ['pw-fame', 'm-fame'].forEach(function (id) {
      if (!$(id)) return;
      $(id).addEventListener('click', function (ev) {
        blur(ev);
        if ($('menu')) $('menu').hidden = true;
        open(dialog.hidden);
      });
    });
    $('fame-close').addEventListener('click', function (ev) { blur(ev); open(false); });
    $('fame-export').addEventListener('click', function (ev) {
      blur(ev);
      if (fame()) download(fame().exportText(), 'pinchwell-hall-of-fame.txt');
    });
    var file = $('fame-file');
    $('fame-import').addEventListener('click', function (ev) {
      blur(ev);
      file.value = '';
      file.click();
    });
    file.addEventListener('change', function () {
      var f = file.files && file.files[0];
      if (!f || !fame()) return;
      // no bigger than the program reads a table
      if (f.size > 12 * TEXT_LIMIT) {
        said.textContent = f.name + ': larger than a hall of fame may be';
        said.hidden = false;
        return;
      }
      f.text().then(function (text) { fame().importText(text, f.name); });
    });
    document.addEventListener('pinchwell', function (e) {
      if (!e.detail || typeof e.detail.fame !== 'string') return;
      said.textContent = e.detail.fame.replace(/^pinchwell: /, '');
      said.hidden = false;
      if (!dialog.hidden) render();
    });
  }

  // ---- the offline copy -----------------------------------------------------

  // What the service worker could not keep (sw.js), said once.
  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.addEventListener('message', function (e) {
      var d = e.data || {};
      if (d.pinchwell === 'kept-without') {
        d.files.forEach(function (f) {
          console.warn('pinchwell: the offline copy leaves out ' + f.name + ' (' + f.why +
                       '): the host does not give it');
        });
      } else if (d.pinchwell === 'no-offline-copy') {
        console.warn('pinchwell: no offline copy: ' + d.files[0].name + ' (' + d.files[0].why +
                     ') could not be fetched');
      }
    });
    navigator.serviceWorker.startMessages();
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', ready);
  } else {
    ready();
  }
})();
