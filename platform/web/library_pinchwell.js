// library_pinchwell.js -- the web platform's own calls into the browser,
// for what Emscripten's HTML5 API does not cover: the canvas's 2D context,
// the one wait of the game's thread, and WebAudio.
//
// DEPENDENCIES: a browser with WebAssembly, the 2D canvas, ImageData and
// (for sound) WebAudio; Emscripten's Asyncify runtime.
// LIMITATIONS: sound starts only with the page's first key press, click or
// touch (the browsers' autoplay rule; Safari's is the touch's end), and
// after iOS has interrupted it (a call, the screen locked) at the next
// one; until the first the page says so, and the tune the game started plays from there
// (effects started before are not heard). Without WebAudio the game is
// silent. An effect asked for while its file is still on its way, or still
// decoding, is the program's to start late (it asks each frame how the
// decode went); the tune starts here as soon as it has arrived and is
// decoded.
//
// The sounds are decoded by an OfflineAudioContext, which costs nothing to
// make; the AudioContext that plays them is made by pre.js while the page
// still waits for the program (making it holds the page's thread for tens
// of milliseconds on a slow phone, and for the best part of a second where
// the browser opens its audio output then), and taken into use once the
// game has shown a frame. A long MP3 (the tune)
// is decoded in pieces, one an animation frame, so that the frames never
// wait for the browser to make its samples all at once; it starts playing
// once the last piece is in.
//
// The page hears of the cabinet through 'pinchwell' events on the document,
// whose detail is 'shown' (the first frame is on the canvas), 'sound-waiting',
// 'sound-on', 'sound-none', 'replay' or 'game' (the first frame of each
// game: a link's demo plays, or a game played here) or 'ended'. After each frame's picture it calls
// the page's Module.pinchwellPresented once (for the scaled copy);
// Module.pinchwellSound turns the sound on and off (Module.pinchwellSoundOn
// says how it starts).

mergeInto(LibraryManager.library, {
  $PW__deps: ['$Asyncify'],
  $PW: {
    canvas: null,
    context: null,
    image: null,     // an ImageData over the picture in the program's memory
    parts: new Int32Array(4 * 16),  // this frame's parts, x y w h each
    count: 0,
    sleepMs: 0,
    wakeable: 0,
    wakeUp: null,
    timer: 0,
    decoder: null,   // the OfflineAudioContext that decodes
    audio: null,     // the AudioContext that plays, once made
    opening: 0,      // the timer that makes it (-1: frames still to wait)
    openIn: 0,       // frames to wait before that timer is set
    paused: false,
    started: false,  // the autoplay rule has let the sound start
    sounds: [],
    out: null,       // the gain all sounds go through: the page's sound on/off
    soundOn: true,
    effect: null,
    music: null,
    tune: -1,        // the sound the music slot wants playing, and how
    tuneLoop: 0,

    tell: function(what) {
      document.dispatchEvent(new CustomEvent('pinchwell', {detail: what}));
    },

    // The sleep's own callbacks are made once, so that a frame's wait
    // makes no garbage of ours.
    startSleep: function(wakeUp) {
      PW.wakeUp = wakeUp;
      PW.timer = setTimeout(PW.timerFired, PW.sleepMs);
    },
    timerFired: function() {
      PW.timer = 0;
      var wakeUp = PW.wakeUp;
      PW.wakeUp = null;
      if (wakeUp) wakeUp();
    },
    // Ends a wakeable sleep soon: never from inside the program's own code,
    // whose stack must be empty for Asyncify to wind the game back.
    wakeSoon: function() {
      if (!PW.wakeUp || !PW.wakeable) return;
      clearTimeout(PW.timer);
      PW.timer = setTimeout(PW.timerFired, 0);
    },

    // A context's resume, suspend or close gives a promise that fails when
    // the context is closed before it completes (a New game during a tap):
    // nothing is lost then, and the failure is not the page's error.
    quietly: function(p) {
      if (p && p.catch) p.catch(function() {});
    },

    // pre.js's output, never taken into use
    closeEarly: function() {
      var early = pinchwellOutput.take();
      if (early) PW.quietly(early.close());
    },

    // Stopped without the page asking: waiting for the first gesture
    // ('suspended'), or taken away by the system, as iOS does for a call or
    // a locked screen ('interrupted', and 'suspended' again after it). The
    // next touch or key starts it again.
    halted: function() {
      return !!PW.audio && !PW.paused && (PW.audio.state === 'suspended' || PW.audio.state === 'interrupted');
    },
    onGesture: function() {
      if (!PW.halted()) return;
      var p = PW.audio.resume();
      PW.quietly(p);
      // (a state given back may come without its event)
      if (p && p.then) p.then(PW.onAudioState, function() {});
    },
    gestures: ['keydown', 'mousedown', 'pointerdown', 'pointerup', 'touchend'],
    listenForGesture: function(on) {
      for (var i = 0; i < PW.gestures.length; i++) {
        if (on) window.addEventListener(PW.gestures[i], PW.onGesture, true);
        else window.removeEventListener(PW.gestures[i], PW.onGesture, true);
      }
    },
    onAudioState: function() {
      if (!PW.audio) return;
      if (PW.audio.state !== 'running') {
        // taken away once it had started: back at the next gesture
        if (PW.started && PW.halted()) PW.listenForGesture(true);
        return;
      }
      PW.listenForGesture(false);
      if (PW.started) return;
      PW.started = true;
      PW.tell('sound-on');
    },

    openOutput: function() {
      PW.opening = 0;
      // the one pre.js made while the page waited for the program, else one
      // made now
      var audio = pinchwellOutput.take() || pinchwellOutput.make();
      if (!audio) {
        PW.tell('sound-none');
        return;
      }
      PW.audio = audio;
      PW.out = audio.createGain();
      PW.out.gain.value = PW.soundOn ? 1 : 0;
      PW.out.connect(audio.destination);
      audio.onstatechange = PW.onAudioState;
      if (PW.paused) PW.quietly(audio.suspend());
      if (audio.state === 'running') {
        PW.onAudioState();
      } else {
        PW.listenForGesture(true);
        PW.tell('sound-waiting');
      }
      PW.playTune();
    },

    // The music slot's tune starts once it is decoded and there is an output.
    playTune: function() {
      if (PW.music || PW.tune < 0) return;
      var node = PW.startNode(PW.tune, PW.tuneLoop);
      if (!node) return;
      PW.music = node;
      node.onended = function() {
        if (PW.music !== node) return;
        PW.music = null;
        PW.tune = -1;
      };
    },

    stopNode: function(node) {
      if (!node) return;
      node.onended = null;
      try { node.stop(); } catch (e) { /* never started */ }
      node.disconnect();
    },
    startNode: function(sound, loop) {
      var s = PW.sounds[sound];
      if (!PW.audio || !s || s.state !== 1) return null;
      var node = PW.audio.createBufferSource();
      node.buffer = s.buffer;
      // the whole decoded buffer, round and round with no gap
      node.loop = loop !== 0;
      node.connect(PW.out);
      node.start();
      return node;
    },

    playEffect: function(sound, loop) {
      var node = PW.effect = PW.startNode(sound, loop);
      if (node) node.onended = function() { if (PW.effect === node) PW.effect = null; };
    },

    // Three frames after the game's first: the page hears that it is shown,
    // the sound files start on their way (pre.js) and the output is made.
    shown: function() {
      PW.tell('shown');
      if (typeof pinchwellSounds === 'object') pinchwellSounds.fetch();
      if (PW.decoder) PW.openOutput();
    },

    setSound: function(on) {
      PW.soundOn = !!on;
      if (PW.out) PW.out.gain.value = PW.soundOn ? 1 : 0;
    },

    // A sound's decode has settled: the tune that waited for it goes on,
    // and a wait of the program's that may end early ends.
    settled: function(sound) {
      var s = PW.sounds[sound];
      if (PW.tune === sound) {
        if (s.state === 1) PW.playTune();
        else PW.tune = -1;
      }
      PW.wakeSoon();
    },

    // frames: null, or what a long MP3 is decoded in pieces by (the
    // program's reading of its frames, decodeInPieces).
    decodeInto: function(sound, bytes, size, frames) {
      var s = PW.sounds[sound];
      var settle = function(buffer) {
        if (s.state !== 0) return;
        s.state = buffer ? 1 : 2;
        s.buffer = buffer || null;
        PW.settled(sound);
      };
      var file = HEAPU8.slice(bytes, bytes + size);
      if (frames) PW.decodeInPieces(file, frames, settle, function() { return PW.sounds[sound] !== s; });
      else PW.decode(file.buffer, settle);
    },

    // The frame table the program gave with a sound's bytes: count frames
    // of 1152 samples at 44.1 kHz after the file's gapless tag, starting at
    // the offsets in starts (and the last ending at starts[count]), which
    // make length samples once trimmed; null for none.
    framesOf: function(starts, count, length) {
      if (count <= 0) return null;
      return {starts: HEAPU32.slice(starts >> 2, (starts >> 2) + count + 1), length: length};
    },

    // done(buffer) once, with null if the browser cannot decode the bytes.
    decode: function(bytes, done) {
      var once = function(buffer) {
        var d = done;
        done = null;
        if (d) d(buffer || null);
      };
      try {
        var p = PW.decoder.decodeAudioData(bytes, once, function() { once(null); });
        if (p && p.catch) p.catch(function() { once(null); });
      } catch (e) {
        once(null);
      }
    },

    // A long tune decoded whole comes back as one buffer that the browser
    // fills on the page's thread, a quarter of a second on a slow phone,
    // and the frames stop meanwhile. So it is decoded in pieces of 16
    // frames, one piece an animation frame, each copied into the tune's
    // buffer as it comes: a few milliseconds of the page's thread each.
    // The first piece is the head of the file, tag and all, so the browser
    // trims its delay as from the whole file; each later piece starts a
    // few frames early, for what its first frames need of the frames
    // before (the bit reservoir, the overlap), and those early frames are
    // left out. Where the head's samples and the next piece's do not meet
    // exactly, the browser trims in its own way and the file is decoded
    // whole after all: the tune is the same either way.
    decodeInPieces: function(file, frames, done, gone) {
      var starts = frames.starts;
      var count = starts.length - 1;
      var per = 16;
      var out = null;
      var trim = 0;      // samples the browser leaves out at the start
      var from = 0;      // the first frame of the next piece
      var failed = false;
      var over = function() { return failed || gone(); };
      var whole = function() {
        failed = true;
        if (!gone()) PW.decode(file.buffer, done);
      };
      // frames decoded ahead of frame k and left out: two at least, and
      // enough to hold the 511 bytes of an earlier frame it may draw on
      var early = function(k) {
        var a = k - 2;
        while (a > 0 && a > k - 8 && starts[k] - starts[a] < 1024) a--;
        return Math.max(0, a);
      };
      var copy = function(piece, skip, to) {
        for (var c = 0; c < out.numberOfChannels; c++) {
          var n = Math.min(piece.length - skip, out.length - to);
          if (n > 0) out.copyToChannel(piece.getChannelData(c).subarray(skip, skip + n), c, to);
        }
      };
      // one piece an animation frame at most, so that the browser's making
      // of a piece and its copy never come twice between two frames
      var later = function(f) {
        if (typeof requestAnimationFrame === 'function') requestAnimationFrame(f);
        else setTimeout(f, 16);
      };
      var next = function() {
        if (over()) return;
        if (from >= count) {
          done(out);
          return;
        }
        // the second piece starts four frames before the head's end, and
        // where the two overlap they show whether they meet
        var end = Math.min(count, from + per);
        var second = from === per;
        var ahead = second ? from - 4 : from;
        var a = early(ahead);
        PW.decode(file.slice(starts[a], starts[end]).buffer, function(piece) {
          if (over()) return;
          if (!piece || piece.numberOfChannels !== out.numberOfChannels) {
            whole();
            return;
          }
          var skip = (ahead - a) * 1152;
          var to = ahead * 1152 - trim;
          if (second && !PW.meets(out, piece, skip, to)) {
            whole();
            return;
          }
          copy(piece, skip, to);
          from = end;
          later(next);
        });
      };
      var end = Math.min(count, per);
      PW.decode(file.slice(0, starts[end]).buffer, function(head) {
        if (gone()) return;
        trim = head ? end * 1152 - head.length : -1;
        if (!head || trim < 0 || trim > 8 * 1152 || end * 1152 - trim > frames.length) {
          whole();
          return;
        }
        try {
          out = PW.decoder.createBuffer(head.numberOfChannels, frames.length, 44100);
        } catch (e) {
          whole();
          return;
        }
        copy(head, 0, 0);
        from = end;
        later(next);
      });
    },

    // Whether a piece's samples from skip on are the same as the tune's
    // from to on, over a stretch of the head with some sound in it.
    meets: function(out, piece, skip, to) {
      var n = 2048;
      var loud = 0;
      for (var c = 0; c < out.numberOfChannels; c++) {
        var a = out.getChannelData(c).subarray(to, to + n);
        var b = piece.getChannelData(c).subarray(skip, skip + n);
        if (a.length < n || b.length < n) return false;
        for (var i = 0; i < n; i++) {
          if (Math.abs(a[i] - b[i]) > 1e-6) return false;
          loud += Math.abs(a[i]);
        }
      }
      return loud > 0.01;
    },
  },

  pw_web_present__deps: ['$PW'],
  pw_web_present: function(rgba, width, height, x, y, w, h) {
    if (!PW.context) {
      PW.canvas = Module['canvas'] || document.getElementById('screen');
      if (!PW.canvas) return;
      if (PW.canvas.width !== width) PW.canvas.width = width;
      if (PW.canvas.height !== height) PW.canvas.height = height;
      // Desynchronized: the browser shows what a task put on the canvas
      // at the task's end, without waiting for the page's next paint,
      // which spares it most of its own work for a frame that changed.
      // All of a frame's parts are put in one task (the frame runs from
      // one wake to the next sleep), so what is shown is always a whole
      // frame. The canvas is kept in plain memory (willReadFrequently): a
      // desynchronized canvas on the graphics chip may be drawn straight
      // into the picture being shown, and a frame's parts would then
      // appear one by one.
      PW.context = PW.canvas.getContext('2d', {alpha: false, desynchronized: true,
                                                 willReadFrequently: true});
      if (!PW.context) return;
      // a 2D context the browser takes back (memory pressure, a lost GPU)
      // comes back blank: the next frame is shown whole
      PW.canvas.addEventListener('contextlost', function() { PW.lost = true; });
      PW.canvas.addEventListener('contextrestored', function() { PW.lost = true; });
    }
    var image = PW.image;
    // made again only when the memory has grown under it
    if (!image || image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== rgba ||
        image.width !== width || image.height !== height) {
      image = PW.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4),
                                       width, height);
    }
    // only the part that changed is copied onto the canvas
    PW.context.putImageData(image, 0, 0, x, y, w, h);
    // and kept for the page's scaled view (the core sends no more than the
    // 16 parts there is room for; past them the copy would be made whole)
    if (PW.count < PW.parts.length / 4) {
      var at = 4 * PW.count;
      PW.parts[at] = x;
      PW.parts[at + 1] = y;
      PW.parts[at + 2] = w;
      PW.parts[at + 3] = h;
    }
    PW.count++;
  },

  // Once a frame, after its last part is on the canvas: the page copies
  // the frame's parts to its scaled view.
  pw_web_refit: function() {
    var refit = Module['pinchwellRefit'];
    if (refit) refit();
  },

  pw_web_presented__deps: ['$PW'],
  pw_web_presented: function() {
    var presented = Module['pinchwellPresented'];
    if (presented) presented(PW.count <= PW.parts.length / 4 ? PW.parts : null, PW.count);
    PW.count = 0;
  },

  // Frames run so far, for whoever watches the page (its tests): a frame
  // that changes nothing puts nothing on the canvas.
  pw_web_frame__deps: ['$PW'],
  pw_web_frame: function() {
    window.pinchwellFrames = (window.pinchwellFrames || 0) + 1;
    if (PW.openIn > 0 && --PW.openIn === 0) PW.opening = setTimeout(PW.shown, 0);
  },

  pw_web_picture_lost__deps: ['$PW'],
  pw_web_picture_lost: function() {
    var lost = PW.lost ? 1 : 0;
    PW.lost = false;
    return lost;
  },

  pw_web_title__deps: ['$PW'],
  pw_web_title: function(text) {
    document.title = UTF8ToString(text);
  },

  // The page knows how its full screen is had (index.html's Module hook).
  pw_web_toggle_fullscreen: function() {
    if (typeof Module['toggleFullscreen'] === 'function') Module['toggleFullscreen']();
  },

  // The demo the page's link carried (demo_link.js), already inflated, as
  // a new string the program frees; 0 for none.
  pw_web_link_demo__deps: ['$stringToNewUTF8'],
  pw_web_link_demo: function() {
    var text = Module['pinchwellLinkDemo'];
    return text ? stringToNewUTF8(String(text)) : 0;
  },

  pw_web_tell__deps: ['$PW'],
  pw_web_tell: function(what) {
    PW.tell(UTF8ToString(what));
  },

  pw_web_ended__deps: ['$PW'],
  pw_web_ended: function() {
    PW.tell('ended');
  },

  pw_web_sleep__deps: ['$PW', '$Asyncify'],
  // The game's one wait, through Asyncify.handleSleep, Emscripten's own way
  // for a library call to wait: the game's stack is wound out into an unwind
  // buffer (which Emscripten takes from malloc and gives back on waking, two
  // heap calls a frame) until startSleep's wakeUp is called, and wound back
  // in, when handleSleep returns at once.
  pw_web_sleep: function(ms, wakeable) {
    PW.sleepMs = ms > 0 ? ms : 0;
    PW.wakeable = wakeable;
    return Asyncify.handleSleep(PW.startSleep);
  },

  pw_web_wake__deps: ['$PW'],
  pw_web_wake: function() {
    PW.wakeSoon();
  },

  // The pictures' parts that come after the first frame (pre.js fetches).
  pw_web_fetch_part: function(path) {
    if (typeof pinchwellParts === 'object') pinchwellParts.fetch(UTF8ToString(path));
  },

  pw_web_part_arrived: function(path, size) {
    var p = typeof pinchwellParts === 'object' ? pinchwellParts.take() : null;
    if (p === null) return 0;
    stringToUTF8(p, path, size);
    return 1;
  },

  pw_web_audio_open__deps: ['$PW'],
  pw_web_audio_open: function() {
    var Context = window.AudioContext || window.webkitAudioContext;
    var Offline = window.OfflineAudioContext || window.webkitOfflineAudioContext;
    try {
      PW.decoder = Context && Offline ? new Offline(2, 1, 44100) : null;
    } catch (e) {
      PW.decoder = null;
    }
    if (!PW.decoder) {
      PW.closeEarly();
      PW.tell('sound-none');
      // the game still looks for its sound files
      setTimeout(PW.shown, 0);
      return 0;
    }
    PW.started = false;
    PW.soundOn = Module['pinchwellSoundOn'] !== false;
    Module['pinchwellSound'] = PW.setSound;
    // Three frames in: the frames after the first have the browser's
    // first showing of the picture (and its scaled copy) to themselves.
    PW.opening = -1;
    PW.openIn = 3;
    return 1;
  },

  pw_web_audio_close__deps: ['$PW'],
  pw_web_audio_close: function() {
    clearTimeout(PW.opening);
    PW.opening = 0;
    PW.openIn = 0;
    PW.closeEarly();
    PW.stopNode(PW.effect);
    PW.stopNode(PW.music);
    PW.effect = PW.music = null;
    PW.tune = -1;
    PW.listenForGesture(false);
    if (PW.audio) {
      PW.audio.onstatechange = null;
      PW.quietly(PW.audio.close());
    }
    PW.audio = null;
    PW.out = null;
    PW.decoder = null;
    PW.sounds = [];
  },

  pw_web_audio_pause__deps: ['$PW'],
  pw_web_audio_pause: function() {
    PW.paused = true;
    if (PW.audio && PW.audio.state === 'running') PW.quietly(PW.audio.suspend());
  },

  pw_web_audio_resume__deps: ['$PW'],
  pw_web_audio_resume: function() {
    PW.paused = false;
    // before the first gesture the browser would refuse anyway; one the
    // system interrupted meanwhile may need the next gesture
    if (PW.started && PW.halted()) {
      PW.quietly(PW.audio.resume());
      PW.listenForGesture(true);
    }
  },

  pw_web_sound_decode__deps: ['$PW'],
  pw_web_sound_decode: function(bytes, size, starts, count, length) {
    var sound = PW.sounds.length;
    PW.sounds.push({state: 0, buffer: null});
    PW.decodeInto(sound, bytes, size, PW.framesOf(starts, count, length));
    return sound;
  },

  pw_web_sound_arrival__deps: ['$PW'],
  pw_web_sound_arrival: function(path) {
    if (typeof pinchwellSounds !== 'object') return 2;
    var a = pinchwellSounds.arrival[UTF8ToString(path)];
    return a === undefined ? 2 : a;
  },

  pw_web_sound_expect__deps: ['$PW'],
  pw_web_sound_expect: function() {
    PW.sounds.push({state: 0, buffer: null});
    return PW.sounds.length - 1;
  },

  pw_web_sound_decode_into__deps: ['$PW'],
  pw_web_sound_decode_into: function(sound, bytes, size, starts, count, length) {
    PW.decodeInto(sound, bytes, size, PW.framesOf(starts, count, length));
  },

  pw_web_sound_fail__deps: ['$PW'],
  pw_web_sound_fail: function(sound) {
    var s = PW.sounds[sound];
    if (!s || s.state !== 0) return;
    s.state = 2;
    PW.settled(sound);
  },

  pw_web_sound_state__deps: ['$PW'],
  pw_web_sound_state: function(sound) {
    var s = PW.sounds[sound];
    return s ? s.state : 2;
  },

  pw_web_effect_start__deps: ['$PW'],
  // Only a decoded sound is asked for here.
  pw_web_effect_start: function(sound, loop) {
    PW.stopNode(PW.effect);
    PW.effect = null;
    var s = PW.sounds[sound];
    if (!s || s.state !== 1) return -1;
    // before the page has its output the effect is not heard, as no effect
    // is before the first key press
    if (PW.audio) PW.playEffect(sound, loop);
    return 0;
  },

  pw_web_effect_stop__deps: ['$PW'],
  pw_web_effect_stop: function() {
    PW.stopNode(PW.effect);
    PW.effect = null;
  },

  pw_web_effect_playing__deps: ['$PW'],
  pw_web_effect_playing: function() {
    // a sound the browser does not let play yet would never end
    return PW.effect && PW.audio && PW.audio.state === 'running' ? 1 : 0;
  },

  // The tune starts as soon as it is decoded and the page has its output:
  // the game's first frame does not wait for a long decode.
  pw_web_music_start__deps: ['$PW'],
  pw_web_music_start: function(sound, loop) {
    PW.stopNode(PW.music);
    PW.music = null;
    var s = PW.sounds[sound];
    if (!s || s.state === 2) {
      PW.tune = -1;
      return -1;
    }
    PW.tune = sound;
    PW.tuneLoop = loop;
    PW.playTune();
    return 0;
  },

  pw_web_music_stop__deps: ['$PW'],
  pw_web_music_stop: function() {
    PW.stopNode(PW.music);
    PW.music = null;
    PW.tune = -1;
  },

  // whether the music slot still has a tune to play (a tune waiting for its
  // decode or the output counts; one the browser does not let play yet
  // does not, or it would never end)
  pw_web_music_playing__deps: ['$PW'],
  pw_web_music_playing: function() {
    if (PW.tune < 0) return 0;
    if (!PW.audio) return PW.opening ? 1 : 0;
    return PW.audio.state === 'running' ? 1 : 0;
  },
});
