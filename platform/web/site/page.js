// page.js -- the cabinet's page around the game's canvas: the picture as
// large as the screen allows and sharp, the touch buttons and their menu,
// the phone's own rules (no page movement, sound from the first tap, the
// screen kept awake while playing) and the offline copy of the site.
//
// The picture's scale: a whole number of the screen's own pixels per game
// pixel wherever that gives at least 70 % of the largest size that fits
// (desktops, tablets, phones held sideways); where it would leave the
// picture smaller than that (a phone held upright, where a whole scale is
// 1x of a 1080-pixel-wide screen) the picture is drawn at the largest size
// "sharp bilinear": a second canvas holds the picture scaled up by the next
// whole number by nearest neighbour, and the browser shows that canvas
// smoothly scaled down to the size, as it composes the page (bilinear), so
// every game pixel is an even block with at most one blended screen pixel
// at its edges. One drawImage for each part a frame changed; the smooth
// step costs no more than showing any canvas. The picture's corner and
// size lie on whole screen pixels and whole CSS pixels, or the browser
// resamples it all as it composes the page.
//
// The touch buttons reach the game as the keyboard does: each sends the
// keydown and keyup of its key to the window, where the game's key handler
// reads them and the core's tap rule counts even a tap shorter than a frame.
//
// DEPENDENCIES: index.html (its ids), pinchwell.css, sw.js beside the page;
// New game, Save and Share are demo_link.js's (in pinchwell.js).
// LIMITATIONS: vibration and the screen wake lock are used only where the
// browser has them.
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
    var aw = stage.clientWidth;
    var ah = stage.clientHeight;
    if (aw <= 0 || ah <= 0) return;
    var q = stepOf(dpr);
    // screen pixels per game pixel, the most that fits
    var best = Math.min(aw * dpr / W, ah * dpr / H);
    var whole = Math.floor(best);
    var dw, dh, k, smooth;
    if (whole >= 1 && whole >= 0.7 * best) {
      dw = W * whole;
      dh = H * whole;
      k = whole;
      smooth = false;
    } else {
      // whole groups of 4 steps wide keep the shape exact and the edges on
      // screen pixels
      dw = Math.max(4 * q, Math.floor(W * best / (4 * q)) * 4 * q);
      dh = dw * H / W;
      k = Math.max(1, Math.ceil(best));
      smooth = true;
    }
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
    var at = stage.getBoundingClientRect();
    var place = function (from, room, size) {
      return Math.round((from * dpr + (room * dpr - size) / 2) / q) * unit - from + 'px';
    };
    frame.style.left = place(at.left, aw, bw);
    frame.style.top = place(at.top, ah, bh);
    root.classList.toggle('sharp', sharp.on);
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
  if (window.ResizeObserver) new ResizeObserver(fit).observe(stage);

  // ---- nothing moves under a thumb --------------------------------------------

  // Scrolling, pinching and double-tap zoom are off in the style sheet
  // (touch-action); Safari pinches and zooms regardless, unless told here.
  var still = function (e) { if (root.classList.contains('touch')) e.preventDefault(); };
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
  // back at the next touch.
  var aside = function (on) {
    root.classList.toggle('aside', on);
    fit();
  };
  window.addEventListener('keydown', function (e) {
    if (e.isTrusted && !root.classList.contains('aside')) aside(true);
  }, true);
  window.addEventListener('gamepadconnected', function () { aside(true); });
  window.addEventListener('pointerdown', function (e) {
    if (e.pointerType !== 'touch') return;
    if (!root.classList.contains('touch')) useTouchLayout(true);
    if (root.classList.contains('aside')) aside(false);
  }, true);

  // ---- the menu ---------------------------------------------------------------

  var menu = $('menu');
  var sound = setting('sound', true);
  function showSettings() {
    $('m-sound').textContent = sound ? 'Sound: on' : 'Sound: off';
    $('m-vibration').textContent = vibrate ? 'Vibration: on' : 'Vibration: off';
    $('m-fullscreen').hidden = !document.fullscreenEnabled;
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
    useTouchLayout(!root.classList.contains('touch'));
    e.currentTarget.blur();
  });

  // ---- full screen --------------------------------------------------------------

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (root.classList.contains('touch') && root.requestFullscreen) {
      // the buttons come along
      root.requestFullscreen().catch(function () { /* refused: stays in the page */ });
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(function () { /* refused: stays in the page */ });
    }
  }
  $('fullscreen').addEventListener('click', function (e) {
    toggleFullscreen();
    e.currentTarget.blur();
  });
  // Ahead of the game's own key handler: in full screen, Escape only leaves
  // full screen, as everywhere else, and does not end the game too. (F11
  // and Alt+Enter are the program's to tell: it calls toggleFullscreen.)
  window.addEventListener('keydown', function (e) {
    if (e.code === 'Escape' && document.fullscreenElement) {
      e.stopImmediatePropagation();
      document.exitFullscreen();
    }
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

  function show(id, on) { $(id).hidden = !on; }
  document.addEventListener('pinchwell', function (e) {
    if (e.detail === 'shown') keepAwake();
    if (e.detail === 'sound-waiting') show('sound', true);
    if (e.detail === 'sound-on' || e.detail === 'sound-none') show('sound', false);
    if (e.detail === 'sound-none' || e.detail === 'sounds-fetched') keepOffline();
    if (e.detail === 'ended') {
      playing = false;
      letSleep();
      show('sound', false);
      show('ended', true);
      root.classList.add('ended');
    }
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
  useTouchLayout(touchable);
})();
