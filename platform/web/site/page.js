// page.js -- the cabinet's page around the game's canvas: the picture as
// large as the screen allows and sharp, the touch buttons and their menu,
// the phone's own rules (no page movement, sound from the first tap, the
// screen kept awake while playing) and the offline copy of the site.
//
// The picture's size is the program's to give (Module.pinchwellFit, the one
// rule of every system, in the core): in the stage's screen pixels, a whole
// number of screen pixels per game pixel where that fills the stage well,
// else the largest size, "sharp bilinear": a second canvas holds the
// picture scaled up by the next whole number by nearest neighbour, and the
// browser shows that canvas smoothly scaled down to the size, as it
// composes the page (bilinear), so every game pixel is an even block with
// at most one blended screen pixel at its edges. One drawImage for each
// part a frame changed; the smooth step costs no more than showing any
// canvas. The page puts the picture's corner and size on whole screen
// pixels and whole CSS pixels, or the browser resamples it all as it
// composes the page; until the program is there the frame is not shown.
//
// The touch buttons reach the game as the keyboard does: each sends the
// keydown and keyup of its key to the window, where the game's key handler
// reads them and the core's tap rule counts even a tap shorter than a frame.
//
// DEPENDENCIES: index.html (its ids), pinchwell.css, sw.js and
// manifest.webmanifest beside the page; New game, Save and Share are
// demo_link.js's (in pinchwell.js).
// LIMITATIONS: vibration, the screen wake lock and full screen are used
// only where the browser has them (an iPhone has no full screen: the menu
// tells how to add the cabinet to the home screen instead).
'use strict';
(function () {
  var root = document.documentElement;
  var $ = function (id) { return document.getElementById(id); };
  var stage = $('stage');
  var frame = $('frame');
  var canvas = $('screen');
  var view = $('view');
  var W = canvas.width;
  var H = canvas.height;
  var store = (function () {
    try { return window.localStorage; } catch (e) { return null; }
  })();
  var setting = function (name, fallback) {
    var v = store && store.getItem('pinchwell-' + name);
    return v === null || v === undefined ? fallback : v === 'on';
  };
  var remember = function (name, on) {
    try { if (store) store.setItem('pinchwell-' + name, on ? 'on' : 'off'); } catch (e) { /* full */ }
  };

  // ---- the layout -----------------------------------------------------------

  // The touch layout (the picture and the buttons filling the screen) on a
  // device whose main pointer is a finger, or once the screen is touched.
  var touchable = window.matchMedia && window.matchMedia('(pointer: coarse)').matches;
  function useTouchLayout(on) {
    root.classList.toggle('touch', on);
    touchNames();
    $('buttons').textContent = on ? 'Hide the buttons' : 'Touch buttons';
    $('sound').textContent = on || touchable ? 'Sound starts with your first tap.'
                                             : 'Sound starts with your first key press or click.';
    layout();
  }

  // The visible part of the window (an on-screen keyboard or a browser bar
  // takes some), and which way round it is.
  function layout() {
    var vv = window.visualViewport;
    var w = vv ? vv.width : window.innerWidth;
    var h = vv ? vv.height : window.innerHeight;
    root.style.setProperty('--view-w', w + 'px');
    root.style.setProperty('--view-h', h + 'px');
    root.classList.toggle('portrait', h > w);
    fit();
  }

  var sharp = {on: false};

  // The picture's corner and size must lie on whole screen pixels, and on
  // whole CSS pixels too: the browser lays a page out in 64ths of a CSS
  // pixel and puts a canvas's own layer on whole CSS pixels, and a picture
  // anywhere between is resampled, soft all over, as the page is composed.
  // The step: the fewest screen pixels that are a whole number of CSS
  // pixels (1 at 1x, 2 at 2x, 3 at 3x, 21 at 2.625x).
  function stepOf(dpr) {
    for (var q = 1; q <= 64; q++) {
      var n = q / dpr;
      if (Math.abs(n - Math.round(n)) < 1e-6) return q;
    }
    return 1;
  }

  function fit() {
    var dpr = window.devicePixelRatio || 1;
    // the stage's own size, fractions of a CSS pixel and all (its client
    // size is rounded, and the picture would spill over by that fraction)
    var at = stage.getBoundingClientRect();
    var aw = at.width;
    var ah = at.height;
    if (aw <= 0 || ah <= 0) return;
    var q = stepOf(dpr);
    var ruled = Module.pinchwellFit && Module.pinchwellFit(Math.floor(aw * dpr + 1e-6),
                                                          Math.floor(ah * dpr + 1e-6), q);
    if (!ruled) return;
    var dw = ruled.width;
    var dh = ruled.height;
    var smooth = ruled.whole === 0;
    var k = smooth ? ruled.up : ruled.whole;
    // The box: whole steps. A whole scale that is not (1280 screen pixels
    // at 3x) cannot be shown at its size, and the browser's stretch of the
    // game's canvas to the box next to it doubles a column of screen
    // pixels; the copy then holds it at exactly 2x in a box of whole
    // steps, a sliver of black at its right and bottom edges.
    var bw = Math.ceil(dw / q) * q;
    var bh = Math.ceil(dh / q) * q;
    sharp.on = smooth || bw !== dw || bh !== dh;
    sharp.k = k;
    if (sharp.on) {
      var vw = smooth ? W * k : bw;
      var vh = smooth ? H * k : bh;
      if (view.width !== vw || view.height !== vh) {
        view.width = vw;
        view.height = vh;
      }
      view.dataset.scale = smooth ? 'sharp' : 'whole';
    }
    // a step in CSS pixels: whole, unless no step short of 64 screen pixels
    // is (the picture is then placed as near as the browser allows)
    var unit = q / dpr;
    if (Math.abs(unit - Math.round(unit)) < 1e-6) unit = Math.round(unit);
    frame.style.width = bw / q * unit + 'px';
    frame.style.height = bh / q * unit + 'px';
    // centred, its corner on a step of the screen's pixels (the stage may
    // itself start between them, beside a column of buttons)
    var place = function (from, room, size) {
      return Math.round((from * dpr + (room * dpr - size) / 2) / q) * unit - from + 'px';
    };
    frame.style.left = place(at.left, aw, bw);
    frame.style.top = place(at.top, ah, bh);
    frame.classList.add('placed');
    root.classList.toggle('sharp', sharp.on);
    root.classList.add('fitted');
    view.hidden = !sharp.on;
    present();
  }

  // After every picture the game puts on its canvas: the whole-number copy,
  // which the page shows smoothly at the picture's size, or at its own
  // size when it is the whole scale itself. Only the parts the frame
  // changed are copied (parts holds x, y, width and height for each of
  // count; without parts, all of it): the copy is by nearest neighbour, so
  // a part's copy touches nothing outside it. Nothing is copied before the
  // game's first picture (the frame is black until then): the copy's first
  // draw costs a slowed phone the best part of a tenth of a second, and at
  // the page's start it would hold back the program's own start.
  var pictured = false;
  function present(parts, count) {
    if (!sharp.on || !pictured) return;
    // desynchronized and in plain memory, as the game's canvas (see
    // library_pinchwell.js): shown at the end of the task that copied a
    // frame's parts, which is the task that drew them
    var out = view.getContext('2d', {alpha: false, desynchronized: true, willReadFrequently: true});
    if (!out) return;
    out.imageSmoothingEnabled = false;
    var k = sharp.k;
    if (!parts) {
      out.drawImage(canvas, 0, 0, W * k, H * k);
      return;
    }
    for (var i = 0; i < 4 * count; i += 4) {
      var x = parts[i], y = parts[i + 1], w = parts[i + 2], h = parts[i + 3];
      out.drawImage(canvas, x, y, w, h, x * k, y * k, w * k, h * k);
    }
  }
  // a copy the browser takes back (memory pressure, a lost graphics chip)
  // comes back blank: it is copied whole again
  view.addEventListener('contextrestored', function () { present(); });

  window.addEventListener('resize', layout);
  window.addEventListener('orientationchange', layout);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
  document.addEventListener('webkitfullscreenchange', layout);
  if (window.ResizeObserver) new ResizeObserver(fit).observe(stage);

  // ---- nothing moves under a thumb --------------------------------------------

  // The page as a whole may be zoomed, as any page: it is the cabinet and
  // its buttons that keep their gestures. Scrolling, pinching and double-tap
  // zoom on them are off in the style sheet (touch-action); Safari pinches
  // and zooms regardless, unless its gesture events are held here, on them.
  var held = function (e) {
    var t = e.target;
    return !!(t && t.closest && t.closest('#stage, #pad'));
  };
  var still = function (e) { if (held(e)) e.preventDefault(); };
  document.addEventListener('touchmove', still, {passive: false});
  document.addEventListener('gesturestart', still, {passive: false});
  document.addEventListener('gesturechange', still, {passive: false});
  document.addEventListener('dblclick', still, {passive: false});
  document.addEventListener('contextmenu', still);
  document.addEventListener('selectstart', still);

  // ---- the touch buttons -----------------------------------------------------

  var vibrate = setting('vibration', true);
  var sendKey = function (button, down) {
    window.dispatchEvent(new KeyboardEvent(down ? 'keydown' : 'keyup', {
      code: button.dataset.code, key: button.dataset.key, bubbles: true, cancelable: true}));
  };

  // A button is held from the touch's start to its end or cancel, or until
  // the finger slides off it; every finger on it counts, the key goes up
  // when the last lets go.
  Array.prototype.forEach.call(document.querySelectorAll('#pad button.key'), function (button) {
    var fingers = new Set();
    function press(e) {
      if (e.button > 0) return;
      e.preventDefault();
      try { button.setPointerCapture(e.pointerId); } catch (err) { /* gone already */ }
      if (fingers.has(e.pointerId)) return;
      fingers.add(e.pointerId);
      if (fingers.size > 1) return;
      button.classList.add('held');
      if (vibrate && navigator.vibrate) navigator.vibrate(12);
      sendKey(button, true);
    }
    function release(e) {
      if (!fingers.delete(e.pointerId) || fingers.size > 0) return;
      button.classList.remove('held');
      sendKey(button, false);
    }
    function move(e) {
      if (!fingers.has(e.pointerId)) return;
      var r = button.getBoundingClientRect();
      if (e.clientX < r.left || e.clientX >= r.right || e.clientY < r.top || e.clientY >= r.bottom) {
        release(e);
      }
    }
    button.addEventListener('pointerdown', press);
    button.addEventListener('pointermove', move);
    button.addEventListener('pointerup', release);
    button.addEventListener('pointercancel', release);
    button.addEventListener('lostpointercapture', release);
    // the button is the game's: no focus, no click of its own
    button.addEventListener('click', function (e) { e.preventDefault(); });
  });

  // The buttons step aside while a keyboard or a controller plays, and come
  // back at the next touch; buttons asked for by the "Touch buttons" button
  // (a desktop with a mouse, which sends no touch) stay until asked away.
  var aside = function (on) {
    root.classList.toggle('aside', on);
    touchNames();
    fit();
  };
  var asked = function () { return root.classList.contains('asked'); };
  window.addEventListener('keydown', function (e) {
    if (e.isTrusted && !asked() && !root.classList.contains('aside')) aside(true);
  }, true);
  window.addEventListener('gamepadconnected', function () { if (!asked()) aside(true); });
  window.addEventListener('pointerdown', function (e) {
    if (e.pointerType !== 'touch') return;
    if (!root.classList.contains('touch')) useTouchLayout(true);
    if (root.classList.contains('aside')) aside(false);
  }, true);

  // ---- the card of the controls ---------------------------------------------------

  // The card over the cabinet is the program's (F1 there too); it names the
  // touch buttons while they are in use.
  function touchNames() {
    var on = root.classList.contains('touch') && !root.classList.contains('aside');
    if (window.Module && Module['calledRun'] && Module['_pw_web_touch']) Module['_pw_web_touch'](on ? 1 : 0);
  }
  Array.prototype.forEach.call(document.querySelectorAll('.help'), function (button) {
    button.addEventListener('click', function (e) {
      if (Module['calledRun'] && Module['_pw_web_controls']) Module['_pw_web_controls']();
      e.currentTarget.blur();
    });
  });

  // ---- the menu ---------------------------------------------------------------

  var menu = $('menu');
  var sound = setting('sound', true);
  function showSettings() {
    $('m-sound').textContent = sound ? 'Sound: on' : 'Sound: off';
    $('m-vibration').textContent = vibrate ? 'Vibration: on' : 'Vibration: off';
    showFullscreen();
  }
  function openMenu(on) {
    menu.hidden = !on;
    if (on) showSettings();
  }
  function soundOn(on) {
    sound = on;
    remember('sound', on);
    if (Module.pinchwellSound) Module.pinchwellSound(on);
  }
  $('b-menu').addEventListener('click', function () { openMenu(menu.hidden); });
  $('m-close').addEventListener('click', function () { openMenu(false); });
  // (a new game, saved or shared by the demo's script; the menu makes way)
  $('m-new').addEventListener('click', function () { openMenu(false); });
  $('m-save').addEventListener('click', function () { openMenu(false); });
  $('m-share').addEventListener('click', function () { openMenu(false); });
  $('m-fullscreen').addEventListener('click', function () {
    openMenu(false);
    toggleFullscreen();
  });
  $('m-sound').addEventListener('click', function () {
    soundOn(!sound);
    showSettings();
  });
  $('m-vibration').addEventListener('click', function () {
    vibrate = !vibrate;
    remember('vibration', vibrate);
    showSettings();
  });
  $('buttons').addEventListener('click', function (e) {
    var on = !root.classList.contains('touch');
    root.classList.toggle('asked', on);
    if (on) root.classList.remove('aside');
    useTouchLayout(on);
    e.currentTarget.blur();
  });

  // ---- full screen --------------------------------------------------------------

  // The standard calls, or Safari's own on an iPad; an iPhone has neither,
  // and there the way to the whole screen is the cabinet added to the home
  // screen, which opens without the browser's bars (the manifest's and the
  // apple-mobile-web-app meta's display).
  var full = {
    enabled: function () { return !!(document.fullscreenEnabled || document.webkitFullscreenEnabled); },
    element: function () { return document.fullscreenElement || document.webkitFullscreenElement || null; },
    exit: function () {
      var p = document.exitFullscreen ? document.exitFullscreen() : document.webkitExitFullscreen();
      if (p && p.catch) p.catch(function () { /* left already */ });
    },
    enter: function (e) {
      var p = e.requestFullscreen ? e.requestFullscreen() : e.webkitRequestFullscreen && e.webkitRequestFullscreen();
      if (p && p.catch) p.catch(function () { /* refused: stays in the page */ });
    },
  };
  var standalone = function () {
    return navigator.standalone === true ||
           !!(window.matchMedia && window.matchMedia('(display-mode: standalone), (display-mode: fullscreen)').matches);
  };
  function showFullscreen() {
    var can = full.enabled();
    $('m-fullscreen').hidden = !can;
    $('fullscreen-keys').hidden = !can;
    $('m-home').hidden = can || standalone();
  }
  function toggleFullscreen() {
    if (full.element()) full.exit();
    else if (!full.enabled()) return;
    // the buttons come along
    else full.enter(root.classList.contains('touch') ? root : stage);
  }
  $('fullscreen').addEventListener('click', function (e) {
    toggleFullscreen();
    e.currentTarget.blur();
  });
  // Ahead of the game's own key handler: Escape closes what is open first,
  // as everywhere else (the menu, then full screen), and only then is it
  // the game's Escape, which ends the game. (F11 and Alt+Enter are the
  // program's to tell: it calls toggleFullscreen.)
  var closing = false;
  window.addEventListener('keydown', function (e) {
    if (e.code !== 'Escape') return;
    if (!menu.hidden) {
      openMenu(false);
    } else if (full.element()) {
      full.exit();
    } else {
      return;
    }
    closing = true;
    e.stopImmediatePropagation();
    e.preventDefault();
  }, true);
  // its release belongs to it too
  window.addEventListener('keyup', function (e) {
    if (e.code !== 'Escape' || !closing) return;
    closing = false;
    e.stopImmediatePropagation();
  }, true);

  // ---- the screen stays awake while a game is on ---------------------------------

  var playing = true;
  var lock = null;
  function keepAwake() {
    if (!playing || lock || document.hidden || !navigator.wakeLock) return;
    lock = 'asking';
    navigator.wakeLock.request('screen').then(function (l) {
      lock = l;
      l.addEventListener('release', function () { if (lock === l) lock = null; });
      if (!playing) l.release();
    }, function () { lock = null; });
  }
  function letSleep() {
    if (lock && lock.release) lock.release();
    lock = null;
  }
  // the browser lets go of it when the page is hidden; taken again on return
  document.addEventListener('visibilitychange', function () {
    if (document.hidden) letSleep(); else keepAwake();
  });

  // ---- what the cabinet tells the page --------------------------------------------

  // Only what changes is touched: a word that changes nothing on the page
  // (the first frame's 'game') costs the browser no paint beside the
  // first showing of the picture.
  function show(id, on) {
    var e = $(id);
    if (e.hidden === on) e.hidden = !on;
  }
  function say(id, text) {
    var e = $(id);
    if (e.textContent !== text) e.textContent = text;
  }
  // The web app's manifest, once the first frame is drawn: a browser that
  // reads it fetches an icon for it at once, bytes the first frame would
  // otherwise wait for.
  function linkManifest() {
    if (document.querySelector('link[rel="manifest"]')) return;
    var link = document.createElement('link');
    link.rel = 'manifest';
    link.href = 'manifest.webmanifest';
    document.head.appendChild(link);
  }
  document.addEventListener('pinchwell', function (e) {
    if (e.detail === 'shown') {
      keepAwake();
      linkManifest();
    }
    if (e.detail === 'sound-waiting') show('sound', true);
    if (e.detail === 'sound-on' || e.detail === 'sound-none') show('sound', false);
    if (e.detail === 'sound-none' || e.detail === 'sounds-fetched') keepOffline();
    if (e.detail === 'replay') {
      say('ended-said', 'The replay is over.');
      show('replay', true);
    }
    // a link shown belongs to the game on screen
    if (e.detail === 'game') {
      say('ended-said', 'The game has ended.');
      ['replay', 'pw-link', 'pw-link-said'].forEach(function (id) { show(id, false); });
    }
    if (e.detail === 'ended') {
      playing = false;
      letSleep();
      show('sound', false);
      show('replay', false);
      show('ended', true);
      root.classList.add('ended');
    }
  });
  // Out of a replay at any moment: "Play this cabinet" is a New game
  // (demo_link.js), and the link's demo is left behind first (a reload
  // would play it again).
  $('replay-play').addEventListener('click', function () {
    if (location.hash) history.replaceState(null, '', location.pathname + location.search);
  });
  if (typeof WebAssembly !== 'object') show('failed', true);

  // ---- offline ------------------------------------------------------------------------

  // The whole site is kept by the service worker once the game has what it
  // needs: its copy never competes with the first frame. A newer site is
  // fetched while the old one plays, and takes over at a start, before
  // anything has been played (at once if it is already there, or as soon as
  // it is); otherwise it waits for the next start.
  var offline = false;
  var played = false;
  window.addEventListener('keydown', function () { played = true; }, true);
  function keepOffline() {
    if (offline || !('serviceWorker' in navigator) || !window.isSecureContext) return;
    offline = true;
    navigator.serviceWorker.register('sw.js').catch(function () { /* no offline copy */ });
  }
  setTimeout(keepOffline, 20000);
  // A newer site found at this start, waiting or on its way in, takes over
  // while nothing has been played yet; the page starts again as it.
  function takeOver(worker) {
    if (!worker || played || !playing) return;
    worker.postMessage('take-over');
  }
  function whenInstalled(worker) {
    if (!worker) return;
    if (worker.state === 'installed') takeOver(worker);
    else worker.addEventListener('statechange', function () { if (worker.state === 'installed') takeOver(worker); });
  }
  if ('serviceWorker' in navigator && navigator.serviceWorker.controller) {
    // A newer site that has taken this page says so, however it came to:
    // asked to here, or by itself as the old site's last page closed while
    // this one opened, even before this script ran (its word waits in the
    // page's queue). A page where nothing has been played starts again as it.
    navigator.serviceWorker.addEventListener('message', function (e) {
      if (e.data === 'new-site' && !played && playing) location.reload();
    });
    navigator.serviceWorker.startMessages();
    navigator.serviceWorker.getRegistration().then(function (r) {
      if (!r) return;
      if (r.waiting) takeOver(r.waiting);
      else whenInstalled(r.installing);
      r.addEventListener('updatefound', function () { whenInstalled(r.installing); });
    });
  }

  window.Module = {
    canvas: canvas,
    toggleFullscreen: toggleFullscreen,
    // the picture sized by the program's rule once it runs, and again
    // whenever its mode changes (F9)
    onRuntimeInitialized: function () {
      touchNames();
      fit();
    },
    pinchwellRefit: function () { fit(); },
    pinchwellPresented: function (parts, count) {
      // the first picture is copied whole, whatever the frame changed
      var first = !pictured;
      pictured = true;
      present(first ? null : parts, count);
    },
    pinchwellSoundOn: sound,
    // a browser too old for the program's WebAssembly (SIMD), or out of memory
    onAbort: function () { show('sound', false); show('failed', true); },
  };
  // The program's script (fetched from the start: index.html preloads it)
  // runs once the page has been painted: its long first task never holds
  // back the page's first view. (A page out of sight paints nothing: it
  // starts at once.)
  var started = false;
  function startProgram() {
    if (started) return;
    started = true;
    var script = document.createElement('script');
    script.src = 'pinchwell.js';
    document.body.appendChild(script);
  }
  if (document.visibilityState === 'visible' && window.requestAnimationFrame) {
    requestAnimationFrame(function () { setTimeout(startProgram, 0); });
    setTimeout(startProgram, 250);
  } else {
    startProgram();
  }

  useTouchLayout(touchable);
  // A phone's browser plays nothing before the first tap: the page says so
  // from its first paint (index.html's own line of script has already),
  // not seconds later, once the program knows.
  if (touchable && typeof WebAssembly === 'object') show('sound', true);
  showFullscreen();
})();
