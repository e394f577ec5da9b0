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
// reader; one that fails any of it is named in one line and the game starts
// as usual.
//
// Built into pinchwell.js ahead of the program (a --pre-js, as pre.js).
// DEPENDENCIES: CompressionStream and DecompressionStream ('deflate-raw').
(function () {
  'use strict';
  var LINK_LIMIT = 8192;
  var TEXT_LIMIT = 1 << 20;  // the program's own limit for a demo
  var PREFIX = '#demo=';

  function toBase64Url(bytes) {
    var s = '';
    for (var i = 0; i < bytes.length; i++) s += String.fromCharCode(bytes[i]);
    return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function fromBase64Url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error('not a demo link');
    var s = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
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

  function say(line) {
    console.error('pinchwell: ' + line);
    var p = document.getElementById('pw-demo-said');
    if (p) {
      p.textContent = line;
      p.hidden = false;
    }
  }

  var hash = location.hash;
  if (hash.startsWith(PREFIX)) {
    Module['preRun'] = [].concat(Module['preRun'] || [], function () {
      addRunDependency('pinchwell-link');
      Promise.resolve().then(function () {
        var data = hash.slice(PREFIX.length);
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
  // keys under the cabinet, the same in the touch layout's menu, and New
  // game in the note that the game has ended; the link shows in the page's
  // notes.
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
    ['pw-new-game', 'm-new', 'again'].forEach(function (id) {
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
    async function share(e) {
      blur(e);
      var text = demoText();
      if (!text) return;
      var url = location.href.split('#')[0] + PREFIX + toBase64Url(await deflate(text));
      link.value = url;
      link.hidden = false;
      link.select();
      if (navigator.clipboard) navigator.clipboard.writeText(url).catch(function () {});
      document.dispatchEvent(new CustomEvent('pinchwell', {detail: 'link'}));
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
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', ready);
  } else {
    ready();
  }
})();
