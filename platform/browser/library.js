// The browser display's calls into the page (shell.html's kolventaPage), linked with --js-library.
mergeInto(LibraryManager.library, {
  kv_now: function () { return kolventaPage.now(); },
  kv_take_key: function () { return kolventaPage.takeKey(); },
  // The one call that gives the browser back its thread: Asyncify keeps the program's stack meanwhile.
  kv_sleep: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) { kolventaPage.sleep(ms, wakeUp); });
  },
  // Rows first..last of a picture of width x height, 4 bytes a pixel; the page keeps the other rows.
  kv_present: function (rgba, width, height, first, last) {
    var row = width * 4;
    kolventaPage.present(HEAPU8.subarray(rgba + first * row, rgba + (last + 1) * row), width, height, first, last);
  },
  kv_tone: function (hz) { kolventaPage.tone(hz); },
  kv_blocked: function (blocked) { kolventaPage.setBlocked(blocked !== 0); },
  kv_script_text__deps: ['malloc'],
  kv_script_text: function () {
    var text = kolventaPage.keyScript();
    if (text === null) return 0;
    var size = lengthBytesUTF8(text) + 1;
    var ptr = _malloc(size);
    stringToUTF8(text, ptr, size);
    return ptr;
  },
  kv_print: function (dots, width, height) {
    kolventaPage.offerPrint(HEAPU8.slice(dots, dots + width * height), width, height);
  },
  kv_save: function (name, rgba, width, height, physX, physY) {
    kolventaPage.offerSave(UTF8ToString(name), HEAPU8.slice(rgba, rgba + width * height * 4), width, height,
                           physX >>> 0, physY >>> 0);
  },
  kv_snap: function (name, json) { kolventaPage.snap(UTF8ToString(name), UTF8ToString(json)); },
});
