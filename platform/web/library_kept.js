// library_kept.js -- the hall of fame kept in the browser (web_kept.cpp):
// the table is one item of the site's local storage, changed under a Web
// Lock held against every other tab of the site, so that two tabs never
// interleave their changes; a table that cannot be trusted is kept under
// another item's name first, never deleted. The first table kept asks the
// browser to keep the site's storage (navigator.storage.persist): a
// browser may otherwise delete it (Safari after seven days without a
// visit), which is why the page offers Export and Import too.
//
// For the page (demo_link.js), Module.pinchwellFame: the table as the
// program reads it, its text for an export, an import, and a demo's proof.
//
// DEPENDENCIES: localStorage; the Web Locks API (navigator.locks).
// LIMITATIONS: without Web Locks (browsers before 2022) the change is made
// at once, unguarded against another tab; without local storage (a
// private window that refuses it) no table is kept, and the game says so.

mergeInto(LibraryManager.library, {
  $PWKEPT__deps: ['$stringToNewUTF8'],
  $PWKEPT__postset: 'Module["pinchwellFame"] = PWKEPT;',
  $PWKEPT: {
    KEY: 'pinchwell-hall-of-fame',
    asked: false,

    storage: function() {
      try { return window.localStorage || null; } catch (e) { return null; }
    },

    // A string of the program's, taken and freed.
    take: function(ptr) {
      if (!ptr) return '';
      var text = UTF8ToString(ptr);
      Module['_free'](ptr);
      return text;
    },
    // The program called with a string of the page's.
    give: function(f, text) {
      var ptr = stringToNewUTF8(text);
      try { return f(ptr); } finally { Module['_free'](ptr); }
    },

    // What the program has of the table: [{rank, initials, score, date,
    // proven, why, demo}], best first, the entries that do not count last.
    table: function() {
      return JSON.parse(PWKEPT.take(Module['_pw_table_json']()) || '[]');
    },
    exportText: function() {
      return PWKEPT.take(Module['_pw_table_export']());
    },
    // Taken into the table as the lock allows; what it came to is told by a
    // 'pinchwell' event whose detail is {fame: line}.
    importText: function(text, name) {
      var n = stringToNewUTF8(String(name));
      try {
        PWKEPT.give(function(p) { Module['_pw_table_import'](p, n); }, text);
      } finally {
        Module['_free'](n);
      }
    },
    // The demo of the game being played, as "Save this game" takes it.
    demo: function() {
      return UTF8ToString(Module['_pw_demo_text']());
    },
    // pinchwell --verify's line for a demo's text.
    verify: function(text) {
      return PWKEPT.give(function(p) { return PWKEPT.take(Module['_pw_verify'](p)); }, text);
    },
    tell: function(line) {
      document.dispatchEvent(new CustomEvent('pinchwell', {detail: {fame: line}}));
    },

    // One change: what is kept handed to the program, what it makes kept.
    change: function(id, limit) {
      var storage = PWKEPT.storage();
      var found = 1, old = null;  // 0 read, 1 missing, 2 broken, 3 nowhere to keep it
      var why = '';
      if (!storage) {
        found = 3;
        why = "this browser keeps no storage for the page";
      } else {
        try {
          old = storage.getItem(PWKEPT.KEY);
        } catch (e) {
          found = 2;
          why = 'cannot be read: ' + e.message;
        }
        if (old !== null) {
          found = old.length > limit ? 2 : 0;
          if (found === 2) why = 'larger than a hall of fame may be';
        }
      }
      var aside = Module['_malloc'](4);
      HEAP32[aside >> 2] = 0;
      var out = PWKEPT.give(function(p) {
        return PWKEPT.give(function(w) {
          return Module['_pw_kept_apply'](id, found, p, w, aside);
        }, why);
      }, found === 0 ? old : '');
      var setaside = HEAP32[aside >> 2] !== 0;
      Module['_free'](aside);
      if (!out) {
        PWKEPT.done(id, false, '', why);
        return;
      }
      var text = PWKEPT.take(out);
      var asidename = '';
      why = '';
      try {
        if (setaside && old !== null) {
          for (var n = 1; ; n++) {
            var name = PWKEPT.KEY + '.set-aside-' + n;
            if (storage.getItem(name) === null) {
              storage.setItem(name, old);
              asidename = "the page's storage item " + name;
              break;
            }
          }
        }
        storage.setItem(PWKEPT.KEY, text);
        if (!PWKEPT.asked && navigator.storage && navigator.storage.persist) {
          PWKEPT.asked = true;
          navigator.storage.persist().catch(function() {});
        }
        PWKEPT.done(id, true, asidename, '');
      } catch (e) {
        why = e && e.name === 'QuotaExceededError' ?
          "cannot be kept: the browser's storage for this site is full" :
          'cannot be kept: ' + (e && e.message);
        PWKEPT.done(id, false, asidename, why);
      }
    },
    done: function(id, kept, aside, why) {
      PWKEPT.give(function(a) {
        PWKEPT.give(function(w) { Module['_pw_kept_done'](id, kept ? 1 : 0, a, w); }, why);
      }, aside);
    },
  },

  // The table as kept now: 0 read (*text its copy), 1 none yet, 2 not to be
  // trusted, 3 nowhere to keep one.
  pw_web_kept_read__deps: ['$PWKEPT', '$stringToNewUTF8'],
  pw_web_kept_read: function(limit, text) {
    HEAP32[text >> 2] = 0;
    var storage = PWKEPT.storage();
    if (!storage) return 3;
    var old;
    try { old = storage.getItem(PWKEPT.KEY); } catch (e) { return 2; }
    if (old === null) return 1;
    if (old.length > limit) return 2;
    HEAP32[text >> 2] = stringToNewUTF8(old);
    return 0;
  },

  // The change id, made once the lock is had: never from inside the
  // program's own call (the page is given back first).
  pw_web_kept_change__deps: ['$PWKEPT'],
  pw_web_kept_change: function(id, limit) {
    var run = function() { PWKEPT.change(id, limit); };
    if (navigator.locks && navigator.locks.request) {
      navigator.locks.request(PWKEPT.KEY, run).catch(function() {});
    } else {
      setTimeout(run, 0);
    }
  },

  pw_web_fame_said__deps: ['$PWKEPT'],
  pw_web_fame_said: function(line) {
    PWKEPT.tell(UTF8ToString(line));
  },
});
