#!/usr/bin/python3
"""The program's web page (build-web/kolventa.html) in a headless Chromium, driven through WebDriver.

Key scripts are typed as real key events and the page's screens are compared, cell for cell and pixel
for pixel, with the headless display's snapshots of the same scripts; then the keys the browser must not
act on, the pace of a run by the page's own clock, the pause, and the processor time of a page waiting at
the menu. Exits 77 (skipped) when the page, Chromium or its WebDriver cannot be had.

    browser_test.py --page build-web/kolventa.html --kolventa build-test/solver/kolventa
    browser_test.py --page build-web/kolventa.html --screenshot docs/browser.png   # the README's picture
"""
import argparse
import glob
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SKIP = 77

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
except ImportError:
    print('browser tests skipped: python3-selenium is not installed')
    sys.exit(SKIP)

# ---- The key scripts: the headless display's language, the part these scripts use ----

NAMED = {
    'Enter': Keys.ENTER, 'Esc': Keys.ESCAPE, 'Space': Keys.SPACE, 'Tab': Keys.TAB, 'Backspace': Keys.BACK_SPACE,
    'Up': Keys.ARROW_UP, 'Down': Keys.ARROW_DOWN, 'Left': Keys.ARROW_LEFT, 'Right': Keys.ARROW_RIGHT,
    'Home': Keys.HOME, 'End': Keys.END, 'PgUp': Keys.PAGE_UP, 'PgDn': Keys.PAGE_DOWN, 'Ins': Keys.INSERT,
    'Del': Keys.DELETE, 'F1': Keys.F1, 'F2': Keys.F2, 'F3': Keys.F3, 'F10': Keys.F10,
}
CTRL = {'Ctrl+Backspace': Keys.BACK_SPACE, 'Ctrl+Left': Keys.ARROW_LEFT, 'Ctrl+Right': Keys.ARROW_RIGHT,
        'Ctrl+Enter': Keys.ENTER}


def script_keys(script):
    """The script's keys one by one, as (modifier or None, key) for WebDriver."""
    keys, i = [], 0
    while i < len(script):
        if script[i].isspace():
            i += 1
            continue
        if script[i] == '"':
            end = script.index('"', i + 1)
            keys += [(None, c) for c in script[i + 1:end]]
            i = end + 1
            continue
        end = i
        while end < len(script) and not script[end].isspace():
            end += 1
        token = script[i:end]
        i = end
        if token in NAMED:
            keys.append((None, NAMED[token]))
        elif token in CTRL:
            keys.append((Keys.CONTROL, CTRL[token]))
        elif len(token) == 1:
            keys.append((None, token))
        else:
            raise ValueError('no key for the token ' + token)
    return keys


def method_run(method_key):
    """From the title to the end of a run of one method with the values the program starts with."""
    keys = 'Enter Down Enter ' + method_key + ' '
    if method_key == 'S':
        keys += 'Esc '  # the form for P: Esc keeps it
    return keys + 'Down Enter Enter Enter Esc Enter Down Enter'


SCREENS = [
    ('title', ''),
    ('menu', 'Enter'),
    ('help', 'Enter F1'),
    ('values-refused', 'Enter Down Enter J Down Enter Ctrl+Backspace "1.5x" Enter'),
    ('run-explicit-euler', method_run('J')),
    ('run-euler-cauchy', method_run('E')),
    ('run-stable', method_run('S')),
    ('run-implicit-euler', method_run('N')),
    ('run-trapezoidal', method_run('T')),
]

# ---- The headless display's snapshots ----


def png_rows(path):
    """A PNG's width, height, bit depth, colour type and its rows unfiltered."""
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', path + ' is no PNG'
    pos, idat, width, height, depth, colour = 8, b'', 0, 0, 8, 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
        elif kind == b'IDAT':
            idat += body
    raw = zlib.decompress(idat)
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    stride = (width * depth * channels + 7) // 8
    bpp = max(1, depth * channels // 8)
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, depth, colour, rows


def png_chunk(path, kind):
    """The body of a PNG's first chunk of that kind, None when it has none."""
    data, pos = open(path, 'rb').read(), 8
    while pos < len(data):
        length, name = struct.unpack('>I4s', data[pos:pos + 8])
        if name == kind:
            return data[pos + 8:pos + 8 + length]
        pos += 12 + length
    return None


def read_png(path):
    """A paletted PNG's width, height and colour indices (row after row)."""
    width, height, depth, colour, rows = png_rows(path)
    assert colour == 3, path + ' is not paletted'
    pixels, per = [], 8 // depth if depth < 8 else 1
    for line in rows:
        for x in range(width):
            if depth == 8:
                pixels.append(line[x])
            else:
                byte = line[x // per]
                shift = 8 - depth * (x % per + 1)
                pixels.append((byte >> shift) & ((1 << depth) - 1))
    return width, height, pixels


def read_rgb_png(path):
    """An 8-bit RGB or opaque RGBA PNG's width, height and its pixels' bytes (R, G, B after one another, row after
    row)."""
    width, height, depth, colour, rows = png_rows(path)
    assert colour in (2, 6) and depth == 8, path + ' is not 8-bit RGB'
    rgb = b''.join(bytes(line) for line in rows)
    if colour == 6:
        assert all(a == 255 for a in rgb[3::4]), path + ' is not opaque'
        rgb = bytes(v for i, v in enumerate(rgb) if i % 4 != 3)
    return width, height, rgb


def headless_snapshot(kolventa, script, work, args):
    """The headless display's snapshot where the script's keys end, as the page's hook gives it."""
    folder = tempfile.mkdtemp(dir=work)
    path = os.path.join(folder, 'keys')
    with open(path, 'w') as f:
        f.write(script + ' snap:end\n')
    first = [a for a in args if a == '-m']  # the monochrome switch counts only first
    rest = [a for a in args if a != '-m']
    run = subprocess.run([kolventa] + first + ['--headless', '--keys', path, '--snap-dir', folder] + rest,
                         capture_output=True, text=True, timeout=300)
    if run.returncode != 3:
        raise AssertionError('the headless run ended with %d: %s' % (run.returncode, run.stderr))
    meta = json.load(open(os.path.join(folder, 'end.json')))
    snap = {'mode': meta['mode'], 'cursor': meta['cursor']}
    if meta['mode'] == 'text':
        snap['text'] = open(os.path.join(folder, 'end.txt'), encoding='utf-8').read().split('\n')[:25]
        snap['attr'] = open(os.path.join(folder, 'end.attr')).read().split('\n')[:25]
    else:
        snap['width'], snap['height'], snap['pixels'] = read_png(os.path.join(folder, 'end.png'))
    return snap


def differences(page, headless):
    """Where the page's screen differs from the headless display's, in words; empty when they agree."""
    if page['mode'] != headless['mode']:
        return ['mode %s, headless %s' % (page['mode'], headless['mode'])]
    out = []
    if page['mode'] == 'text':
        for name in ('text', 'attr'):
            for row, (a, b) in enumerate(zip(page[name], headless[name])):
                if a != b:
                    col = next(i for i in range(min(len(a), len(b)) + 1) if i >= min(len(a), len(b)) or a[i] != b[i])
                    out.append('%s row %d from column %d: page %r, headless %r' % (name, row + 1, col + 1, a, b))
        if page['cursor'] != headless['cursor']:
            out.append('cursor %s, headless %s' % (page['cursor'], headless['cursor']))
    else:
        if (page['width'], page['height']) != (headless['width'], headless['height']):
            return ['size %dx%d, headless %dx%d' % (page['width'], page['height'], headless['width'],
                                                    headless['height'])]
        diff = [i for i, (a, b) in enumerate(zip(page['pixels'], headless['pixels'])) if a != b]
        if diff:
            w = page['width']
            x0, y0 = min(i % w for i in diff), min(i // w for i in diff)
            x1, y1 = max(i % w for i in diff), max(i // w for i in diff)
            out.append('%d pixels differ, within (%d,%d)-(%d,%d); first at (%d,%d): page %d, headless %d' % (
                len(diff), x0, y0, x1, y1, diff[0] % w, diff[0] // w, page['pixels'][diff[0]],
                headless['pixels'][diff[0]]))
    return out

# ---- The page ----


class Page:
    def __init__(self, driver, url):
        self.driver = driver
        self.url = url

    def open(self, query=''):
        self.driver.get(self.url + query)
        self.wait_blocked(0, 30)

    def status(self):
        return self.driver.execute_script('return window.kolventa ? window.kolventa.status() : null')

    def wait_blocked(self, waits_before, timeout):
        """Until the program waits for a key, with nothing typed, after `waits_before` waits."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            st = self.status()
            if st and st['ended']:
                raise AssertionError('the program ended: %s' % st)
            if st and st['blocked'] and st['waits'] > waits_before:
                return st
            time.sleep(0.02)
        raise AssertionError('the page did not come to wait for a key: %s' % self.status())

    def press(self, modifier, key, timeout=120):
        """One key as the user types it, then until the program waits for the next."""
        before = self.status()['waits']
        self.send(modifier, key)
        return self.wait_blocked(before, timeout)

    def send(self, modifier, key):
        chain = ActionChains(self.driver)
        if modifier:
            chain.key_down(modifier).send_keys(key).key_up(modifier)
        else:
            chain.send_keys(key)
        chain.perform()

    def type_script(self, script):
        for modifier, key in script_keys(script):
            self.press(modifier, key)

    def snapshot(self):
        return self.driver.execute_script('return kolventa.snapshot()')

    def texts(self):
        return self.driver.execute_script('return kolventa.texts()')

    def clock(self):
        return self.driver.execute_script('return kolventa.status().clock')


def start_browser(work):
    chromium = shutil.which('chromium') or shutil.which('chromium-browser')
    chromedriver = shutil.which('chromedriver') or '/usr/bin/chromedriver'
    if not chromium or not os.path.exists(chromedriver):
        return None
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    arguments = ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                 '--disable-component-update', '--disable-sync', '--user-data-dir=' + tempfile.mkdtemp(dir=work),
                 '--window-size=1024,768', '--disable-dev-shm-usage']  # small /dev/shm in containers
    if os.geteuid() == 0:
        arguments.append('--no-sandbox')  # Chromium's sandbox refuses to run as root
    for a in arguments:
        options.add_argument(a)
    # The page's downloads go to a folder of the test's, without asking.
    downloads = os.path.join(work, 'downloads')
    os.makedirs(downloads)
    options.add_experimental_option('prefs', {'download.default_directory': downloads,
                                              'download.prompt_for_download': False})
    driver = webdriver.Chrome(service=Service(chromedriver), options=options)
    driver.execute_cdp_cmd('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': downloads})
    driver.downloads = downloads
    return driver


def chromium_cpu_seconds(driver):
    """User and system time of Chromium's processes under this WebDriver session."""
    ticks = os.sysconf('SC_CLK_TCK')
    pid = driver.service.process.pid
    children = {}
    for stat in glob.glob('/proc/[0-9]*/stat'):
        try:
            fields = open(stat).read().rsplit(')', 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append((int(stat.split('/')[2]), fields))
    total, todo = 0.0, [pid]
    while todo:
        for child, fields in children.get(todo.pop(), []):
            total += (int(fields[11]) + int(fields[12])) / ticks
            todo.append(child)
    return total

# ---- The tests ----


class Failures:
    def __init__(self):
        self.count = 0

    def check(self, ok, what):
        print(('ok    ' if ok else 'FAIL  ') + what, flush=True)
        if not ok:
            self.count += 1


def test_screens(page, kolventa, work, failures):
    """Each script's last screen, the page against the headless display (both unpaced)."""
    for name, script in SCREENS:
        page.open('?pace=0')
        page.type_script(script)
        diff = differences(page.snapshot(), headless_snapshot(kolventa, script, work, ['--pace', '0']))
        failures.check(not diff, 'screen %s: the page shows what the headless display shows%s' % (
            name, ''.join('\n        ' + d for d in diff[:6])))
        if name.startswith('run-'):
            failures.check(canvas_shows_framebuffer(page), 'screen %s: the canvas shows the framebuffer pixel'
                           ' for pixel' % name)


def canvas_shows_framebuffer(page):
    """The canvas holds the graphics screen at its own size, each colour number as one colour throughout."""
    time.sleep(0.1)  # the next animation frame
    return page.driver.execute_script("""
        var snap = kolventa.snapshot(), canvas = document.getElementById('screen');
        if (canvas.width !== snap.width || canvas.height !== snap.height) return false;
        var data = canvas.getContext('2d').getImageData(0, 0, snap.width, snap.height).data;
        var colour = {}, index = {};
        for (var i = 0; i < snap.pixels.length; ++i) {
          var c = (data[4 * i] << 16) | (data[4 * i + 1] << 8) | data[4 * i + 2], p = snap.pixels[i];
          if ((p in colour && colour[p] !== c) || (c in index && index[c] !== p)) return false;
          colour[p] = c;
          index[c] = p;
        }
        return Object.keys(colour).length > 2;""")


def test_address(page, kolventa, work, failures):
    """The page's address: ?m as -m, ?keys typed before the keyboard, a refused ?pace ends with its message."""
    script = 'Enter Down Enter'
    cases = [('?m: monochrome', '?m', True, ['-m']),
             ('?keys: the script typed', '?keys=' + script.replace(' ', '%20'), False, [])]
    for what, query, typed, args in cases:
        page.open(query)
        if typed:
            page.type_script(script)
        else:
            page.wait_blocked(page.status()['waits'] - 1, 30)
        diff = differences(page.snapshot(), headless_snapshot(kolventa, script, work, args))
        failures.check(not diff, '%s: the page shows what the headless display shows%s' % (
            what, ''.join('\n        ' + d for d in diff[:6])))
    # A snap: of the script keeps the screen of its moment for the test hook.
    page.open('?keys=snap:title%20' + script.replace(' ', '%20'))
    kept = page.driver.execute_script('return kolventa.snaps.title || null')
    diff = differences(kept, headless_snapshot(kolventa, '', work, [])) if kept else ['no snapshot kept']
    failures.check(not diff, '?keys with snap:title keeps the title screen%s' % ''.join('\n        ' + d for d in diff[:6]))
    page.driver.get(page.url + '?pace=fast')
    end = time.monotonic() + 20
    while time.monotonic() < end and not (page.status() or {}).get('ended'):
        time.sleep(0.05)
    st = page.status()
    notice = page.driver.execute_script('return document.getElementById("ended").textContent')
    failures.check(st['ended'] and st['exitStatus'] == 2 and '--pace takes' in notice,
                   '?pace=fast is refused with the program\'s message: %r' % notice[:160])


def test_keys_stay_in_page(page, failures):
    """F1 and Backspace reach the program and never the browser (help, history back)."""
    page.driver.get('data:text/html,<title>before</title>')
    page.open()
    page.driver.execute_script(
        'window.seen = []; window.addEventListener("keydown", function (e) {'
        ' window.seen.push([e.key, e.defaultPrevented]); });')
    page.type_script('Enter')
    url = page.driver.current_url
    page.press(None, Keys.F1)
    help_rows = page.snapshot()['text']
    page.press(None, Keys.BACK_SPACE)
    page.press(None, Keys.ESCAPE)
    time.sleep(0.3)
    seen = page.driver.execute_script('return window.seen')
    failures.check(page.driver.current_url == url and page.status() is not None,
                   'F1 and Backspace leave the page where it is (%s)' % page.driver.current_url)
    failures.check(['F1', True] in seen and ['Backspace', True] in seen,
                   'the page keeps the browser from acting on F1 and Backspace: %s' % seen)
    menu = page.snapshot()['text']
    failures.check(help_rows != menu, 'F1 opened the help viewer and Esc left it')

    # Alt+Enter is the page's: full screen, and no key for the program.
    before = page.status()['waits']
    page.send(Keys.ALT, Keys.ENTER)
    time.sleep(0.5)
    full = page.driver.execute_script('return document.fullscreenElement !== null')
    failures.check(full and page.status()['waits'] == before and page.snapshot()['text'] == menu,
                   'Alt+Enter switches the page to full screen and types nothing (full screen: %s)' % full)
    page.send(Keys.ALT, Keys.ENTER)

    # Without the keyboard's focus the page says so; a click gives it back.
    notice = 'return !document.getElementById("focus").hidden'
    page.driver.execute_script('document.activeElement.blur()')
    shown = page.driver.execute_script(notice)
    page.driver.find_element('id', 'screen').click()
    hidden = not page.driver.execute_script(notice)
    focused = page.driver.execute_script('return document.activeElement === document.getElementById("screen")')
    failures.check(shown and hidden and focused, 'the page says when it has no focus (%s) and takes it on a click'
                   ' (%s, %s)' % (shown, hidden, focused))


def panel_time(page):
    """The run's time t as the point panel shows it, with the page's clock; None before it shows."""
    clock = page.clock()
    texts = page.texts()  # the panel writes "t", "=" and the figure apart
    for i in range(len(texts) - 2):
        if texts[i] == 't' and texts[i + 1] == '=':
            return float(texts[i + 2]), clock
    return None, clock


def test_blink(page, failures):
    """The cursor of a form blinks (a new picture every quarter second); the menu, without one, shows none."""
    page.open()
    page.type_script('Enter Down Enter J Down Enter')
    time.sleep(0.3)
    f0 = page.status()['frames']
    time.sleep(2)
    f1 = page.status()['frames']
    failures.check(6 <= f1 - f0 <= 10, 'the form\'s cursor blinks: %d pictures in 2 s' % (f1 - f0))


def test_pace_and_pause(page, failures):
    """A run at the default pace makes 200 steps a second by the page's clock; Space holds it."""
    page.open()
    page.type_script('Enter Down Enter T Down Enter Enter Enter Esc Enter Down')
    page.send(None, Keys.ENTER)  # "Start": the run goes on without waiting for keys
    t0, c0 = None, 0
    end = time.monotonic() + 10
    while t0 is None and time.monotonic() < end:
        t0, c0 = panel_time(page)
        time.sleep(0.05)
    failures.check(t0 is not None, 'the run screen shows the time t')
    if t0 is None:
        return
    time.sleep(3)
    t1, c1 = panel_time(page)
    rate = (t1 - t0) / 0.1 / ((c1 - c0) / 1000)  # h is 0.1
    failures.check(180 <= rate <= 220, 'a paced run makes %.1f steps a second (200 +- 10%%)' % rate)
    page.send(None, Keys.SPACE)
    time.sleep(0.3)
    p0, _ = panel_time(page)
    time.sleep(1.5)
    p1, _ = panel_time(page)
    failures.check(p0 == p1, 'Space pauses the run (t %s, then %s)' % (p0, p1))
    page.send(None, Keys.SPACE)
    time.sleep(1)
    p2, _ = panel_time(page)
    failures.check(p2 is not None and p2 > p1, 'a second Space lets it go on (t %s)' % p2)


def test_paced_wakes(page, failures):
    """A paced run and the comparison's race at 200 steps a second wake the program about once an animation frame,
    not once a step: the page's main thread and its wakes over 4 s of each."""
    page.open()
    page.type_script('Enter Down Enter T Down Enter Enter Enter Esc Enter Down')  # Tmax 500: 25 s of steps
    driver = page.driver
    driver.execute_cdp_cmd('Performance.enable', {})
    # Every wake of the program is the end of one of its sleeps (kv_sleep calls the page's sleep).
    driver.execute_script('window.wakes = 0; var sleep = kolventaPage.sleep;'
                          ' kolventaPage.sleep = function (ms, wake) { ++window.wakes; sleep(ms, wake); };')

    def task_seconds():
        metrics = driver.execute_cdp_cmd('Performance.getMetrics', {})['metrics']
        return next(m['value'] for m in metrics if m['name'] == 'TaskDuration')
    for what, key in (('a paced run', Keys.ENTER), ('the race', 'c')):
        page.send(None, key)  # "Start", then C from the running run
        time.sleep(1)
        wakes0, task0, frames0, clock0 = (driver.execute_script('return window.wakes'), task_seconds(),
                                          page.status()['frames'], page.clock())
        time.sleep(4)
        wakes1, task1, frames1, clock1 = (driver.execute_script('return window.wakes'), task_seconds(),
                                          page.status()['frames'], page.clock())
        seconds = (clock1 - clock0) / 1000
        print('      %s at 200 steps/s: page main thread %.1f ms a second (%.1f%%), %.0f wakes and %.0f pictures a'
              ' second' % (what, (task1 - task0) * 1000 / seconds, (task1 - task0) / seconds * 100,
                           (wakes1 - wakes0) / seconds, (frames1 - frames0) / seconds))
        failures.check(frames1 > frames0, '%s draws as it goes' % what)
        failures.check((wakes1 - wakes0) / seconds <= 80, '%s wakes about once an animation frame (%.0f a second)'
                       % (what, (wakes1 - wakes0) / seconds))


def test_waiting_costs_nothing(page, failures):
    """The page at the menu for ten seconds: almost no processor time (main thread and all processes)."""
    page.open()
    page.type_script('Enter')
    time.sleep(1)  # the key's own work and sound are over
    driver = page.driver
    driver.execute_cdp_cmd('Performance.enable', {})

    def task_seconds():
        metrics = driver.execute_cdp_cmd('Performance.getMetrics', {})['metrics']
        return next(m['value'] for m in metrics if m['name'] == 'TaskDuration')
    frames0, task0, cpu0 = page.status()['frames'], task_seconds(), chromium_cpu_seconds(driver)
    time.sleep(10)
    frames1, task1, cpu1 = page.status()['frames'], task_seconds(), chromium_cpu_seconds(driver)
    print('      waiting 10 s at the menu: page main thread %.1f ms, all Chromium processes %.0f ms, %d frames'
          % ((task1 - task0) * 1000, (cpu1 - cpu0) * 1000, frames1 - frames0))
    failures.check(task1 - task0 < 0.1, 'the waiting page keeps its thread free (%.1f ms of 10 s)'
                   % ((task1 - task0) * 1000))
    failures.check(frames1 == frames0, 'the waiting page draws no frames')


def test_print(page, failures):
    """D offers the print as a PNG of its dots: the 640x350 screen turned, 350 sixtieths by 640 needles."""
    page.open('?pace=0')
    page.type_script(method_run('T'))
    page.send(None, 'd')
    end = time.monotonic() + 20
    while time.monotonic() < end and not page.driver.execute_script(
            'return kolventa.status().prints.length && document.getElementById("print-link").download'):
        time.sleep(0.05)
    prints = page.status()['prints']
    failures.check(len(prints) == 1 and prints[0]['width'] == 12 * 6 + 350 and prints[0]['height'] == 640
                   and prints[0]['dots'] > 0, 'D offers one print of the whole screen: %s' % prints)
    link = page.driver.execute_script(
        'var a = document.getElementById("print-link"); return [a.download, a.href, '
        '!document.getElementById("print").hidden]')
    failures.check(link[0].endswith('.png') and link[1].startswith('blob:') and link[2],
                   'the page shows a PNG download of the print: %s' % link)
    kind = page.driver.execute_async_script(
        'var done = arguments[0]; fetch(document.getElementById("print-link").href).then(function (r) {'
        ' return r.blob(); }).then(function (b) { done([b.type, b.size]); });')
    failures.check(kind[0] == 'image/png' and kind[1] > 0, 'the print is a PNG picture: %s' % kind)


def test_saved_screens(page, kolventa, work, failures):
    """F12 and Ctrl+S download the screen at once as kolventa-001.png, kolventa-002.png: the pictures the headless
    display saves of the same screens, the text screen at 720x400 and the graphics screen at 640x480."""
    folder = tempfile.mkdtemp(dir=work)
    with open(os.path.join(folder, 'keys'), 'w') as f:
        f.write('F12 ' + method_run('T') + ' Ctrl+S\n')
    run = subprocess.run([kolventa, '--headless', '--keys', 'keys', '--pace', '0'], cwd=folder, capture_output=True,
                         text=True, timeout=120)
    if run.returncode != 3:
        raise AssertionError('the headless run ended with %d: %s' % (run.returncode, run.stderr))
    page.open('?pace=0')
    page.driver.execute_script('window.addEventListener("keydown", function (e) {'
                               ' window.seen.push([e.key, e.defaultPrevented]); });')
    seen = []
    cases = [('F12 on the title screen', None, Keys.F12, '', 'kolventa-001.png', (720, 400)),
             ('Ctrl+S at the end of a run', Keys.CONTROL, 's', method_run('T'), 'kolventa-002.png', (640, 480))]
    for what, modifier, key, before, name, size in cases:
        page.type_script(before)
        page.driver.execute_script('window.seen = []')
        snapshot = page.snapshot()
        snapshot.pop('clock')
        page.press(modifier, key)
        path = os.path.join(page.driver.downloads, name)
        end = time.monotonic() + 20
        while time.monotonic() < end and not os.path.exists(path):
            time.sleep(0.05)
        failures.check(os.path.exists(path), '%s downloads %s (the folder holds %s)' % (
            what, name, sorted(os.listdir(page.driver.downloads))))
        if not os.path.exists(path):
            continue
        time.sleep(0.2)  # the download written whole
        got, expected = read_rgb_png(path), read_rgb_png(os.path.join(folder, name))
        failures.check(got[:2] == size and got == expected, '%s: the picture is the headless display\'s, %dx%d'
                       ' (the download %dx%d)' % (what, size[0], size[1], got[0], got[1]))
        shape = png_chunk(path, b'pHYs')
        failures.check(shape is not None and shape == png_chunk(os.path.join(folder, name), b'pHYs'),
                       '%s: the picture has the 4:3 shape of the headless display\'s (pHYs %r)' % (what, shape))
        after = page.snapshot()
        after.pop('clock')
        seen_keys = page.driver.execute_script('return window.seen')
        failures.check(after == snapshot and [k for k in seen_keys if k[0] != 'Control'] == [[
            'F12' if key == Keys.F12 else key, True]], '%s: the screen stays as it was and the browser does nothing'
                       ' (%s)' % (what, seen_keys))
        seen.append(name)
    failures.check(sorted(os.listdir(page.driver.downloads)) == seen,
                   'nothing else downloaded: %s' % sorted(os.listdir(page.driver.downloads)))


def test_end(page, failures):
    """After "Koniec" the page says that the program has ended; a key starts it again."""
    page.open()
    page.type_script('Enter')
    page.send(None, 'K')  # the menu's "Koniec"
    end = time.monotonic() + 10
    while time.monotonic() < end and not page.status()['ended']:
        time.sleep(0.05)
    st = page.status()
    notice = page.driver.execute_script(
        'var e = document.getElementById("ended"); return e.hidden ? "" : e.textContent')
    failures.check(st['ended'] and st['exitStatus'] == 0 and 'zakończył' in notice,
                   'the page shows the end after "Koniec": %r (status %s)' % (notice, st['exitStatus']))
    page.send(None, 'x')
    end = time.monotonic() + 20
    again = None
    while time.monotonic() < end:
        again = page.status()
        if again and not again['ended'] and again['blocked']:
            break
        time.sleep(0.1)
    failures.check(again and not again['ended'] and page.snapshot()['text'][24].strip().startswith('Esc - koniec'),
                   'a key then starts the program again at its title screen')


def test_tones(page, kolventa, work, failures):
    """The refused number's tones: the headless display's frequencies, as long, and sounded (after a key)."""
    script = SCREENS[3][1]
    page.open()
    first_key = page.clock()
    page.type_script(script)
    time.sleep(0.3)
    tones = page.status()['tones']
    folder = tempfile.mkdtemp(dir=work)
    with open(os.path.join(folder, 'keys'), 'w') as f:
        f.write(script)
    subprocess.run([kolventa, '--headless', '--keys', os.path.join(folder, 'keys'), '--snap-dir', folder],
                   capture_output=True, timeout=60)
    logged = [tuple(int(v) for v in line.split()) for line in open(os.path.join(folder, 'sound.log'))]
    failures.check([t[1] for t in tones] == [hz for _, hz in logged],
                   'the page sounds the headless display\'s tones: %s, headless %s' % (tones, logged))
    lengths = [b[0] - a[0] for a, b in zip(tones, tones[1:]) if a[1] > 0]
    expected = [b[0] - a[0] for a, b in zip(logged, logged[1:]) if a[1] > 0]
    failures.check(len(lengths) == len(expected) and all(abs(x - y) <= 25 for x, y in zip(lengths, expected)),
                   'each as long (%s ms, headless %s ms)' % (lengths, expected))
    after = [t for t in tones if t[0] >= first_key]
    failures.check(after and all(t[2] for t in after),
                   'those after the first key through Web Audio (the start-up tone before it is silent)')


def test_start_up(page, failures):
    page.open()
    first = page.status()['firstWaitAt']
    nav = page.driver.execute_script('return performance.timeOrigin')
    print('      start-up to the title screen: %.0f ms after the page began to load' % first)
    failures.check(first > 0 and nav > 0, 'the title screen waits for a key')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--page', required=True)
    parser.add_argument('--kolventa')
    parser.add_argument('--screenshot', help='save the page at the end of a run here, and test nothing')
    parser.add_argument('--only', default='')
    args = parser.parse_args()
    if not os.path.exists(args.page):
        print('browser tests skipped: %s is not built (scripts/web builds it)' % args.page)
        return SKIP
    work = tempfile.mkdtemp(prefix='kolventa-browser-')
    driver = None
    try:
        driver = start_browser(work)
        if driver is None:
            print('browser tests skipped: chromium or chromedriver is not installed')
            return SKIP
        page = Page(driver, 'file://' + os.path.abspath(args.page))
        if args.screenshot:
            driver.set_window_size(1000, 820)
            page.open('?pace=0')
            page.type_script(method_run('E'))
            time.sleep(0.5)
            driver.save_screenshot(args.screenshot)
            return 0
        if not args.kolventa:
            parser.error('--kolventa is needed for the tests')
        failures = Failures()
        tests = [('start', test_start_up), ('keys', test_keys_stay_in_page), ('pace', test_pace_and_pause),
                 ('idle', test_waiting_costs_nothing),
                 ('wakes', test_paced_wakes), ('print', test_print), ('end', test_end),
                 ('blink', test_blink)]
        for name, test in tests:
            if not args.only or args.only == name:
                test(page, failures)
        if not args.only or args.only == 'saves':
            test_saved_screens(page, args.kolventa, work, failures)
        if not args.only or args.only == 'tones':
            test_tones(page, args.kolventa, work, failures)
        if not args.only or args.only == 'address':
            test_address(page, args.kolventa, work, failures)
        if not args.only or args.only == 'screens':
            test_screens(page, args.kolventa, work, failures)
        print('%d failed' % failures.count)
        return 1 if failures.count else 0
    finally:
        if driver:
            driver.quit()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
