#!/usr/bin/python3
"""The page in headless Chromium against the native headless run.

Serves the built page on localhost, opens it in headless Chromium and checks:
  1. the first wait for the player (the demo's opening) shows the same pixels
     as the native headless run that ends at that wait;
  2. a click takes it to the next wait with the same pixels as the native run
     with the same clicks (the native run has one more, for the movie the
     page skips);
  3. a save made in the page survives a reload: slot 1 saved, the page
     reloaded, slot 1 loaded gives the saved picture back.
Prints the load-to-first-frame and load-to-title times it measured.

usage: page_test.py PAGE_DIR TALEX GAME_DIR
"""
import functools
import http.server
import os
import struct
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

W, H = 800, 600
TIMEOUT = 120


def native_screenshot(talex, game, clicks):
    """The native headless run's back buffer (B G R A rows top down, A 0),
    after `clicks`, a list of screen positions."""
    with tempfile.TemporaryDirectory() as tmp:
        inp = os.path.join(tmp, "input.txt")
        with open(inp, "w") as f:
            f.write("".join(f"click {x} {y}\n" for x, y in clicks))
        shot = os.path.join(tmp, "shot.bmp")
        # The player's files of this run stay in the temporary folder.
        env = dict(os.environ, XDG_DATA_HOME=tmp, HOME=tmp, SDL_AUDIODRIVER="dummy")
        subprocess.run([talex, "--headless", "--game", game, "--input", inp, "--screenshot", shot,
                        "--max-time", "120"], check=True, env=env, timeout=TIMEOUT,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(shot, "rb") as f:
            bmp = f.read()
    offset = struct.unpack_from("<I", bmp, 10)[0]
    width, height = struct.unpack_from("<ii", bmp, 18)
    bits = struct.unpack_from("<H", bmp, 28)[0]
    assert (width, abs(height), bits) == (W, H, 24), (width, height, bits)
    stride = (W * 3 + 3) & ~3
    out = bytearray(W * H * 4)
    for y in range(H):
        row = y if height < 0 else H - 1 - y
        src = bmp[offset + row * stride: offset + row * stride + W * 3]
        out[y * W * 4: (y + 1) * W * 4] = b"".join(src[i:i + 3] + b"\0" for i in range(0, W * 3, 3))
    return bytes(out)


def rgb_only(bgra):
    """The colour bytes of a B G R A picture (the page's alpha is the engine's own)."""
    return bytes(b for i, b in enumerate(bgra) if i % 4 != 3)


# The message window's return icon animates on the clock, which is real time
# in the page and virtual time in the native run: the phase it shows at a
# wait is not part of the comparison (its box, in screen pixels).
RETURN_ICON = (20, 490, 80, 540)


def differing_pixels(a, b, ignore=None):
    a, b = rgb_only(a), rgb_only(b)
    n = 0
    for i in range(0, len(a), 3):
        if a[i:i + 3] == b[i:i + 3]:
            continue
        x, y = (i // 3) % W, (i // 3) // W
        if ignore and ignore[0] <= x < ignore[2] and ignore[1] <= y < ignore[3]:
            continue
        n += 1
    return n


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(directory):
    handler = functools.partial(QuietHandler, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def wait_for(driver, script, what, timeout=TIMEOUT):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = driver.execute_script(script)
        if value:
            return value
        time.sleep(0.05)
    errors = driver.execute_script("return window.talexPage ? talexPage.errors.concat(talexPage.boxes) : []")
    raise AssertionError(f"timed out waiting for {what}; reports: {errors}")


def settled_frame(driver):
    """Waits until the engine has waited for the player twice since the last
    input and answers the picture of the second pass."""
    wait_for(driver, "return talexPage.waitFrame[1] !== null && talexPage.waitPasses >= 3"
                     " && talexPage.waitKind !== 3", "the next wait for the player")
    return bytes(driver.execute_script("return Array.from(talexPage.waitFrame[1])"))


def first_wait_frame(driver):
    wait_for(driver, "return talexPage.waitFrame[0] !== null && talexPage.waitKind !== 3",
             "the first wait for the player")
    return bytes(driver.execute_script("return Array.from(talexPage.waitFrame[0])"))


def reset_waits(driver):
    driver.execute_script("talexPage.waitFrame = [null, null]")


# The title's first item, new game, in screen pixels.
NEW_GAME = (640, 374)


def click_screen(driver, x, y):
    """A click at screen pixel (x, y) of the canvas, however it is scaled."""
    canvas = driver.find_element(By.ID, "screen")
    w, h = canvas.size["width"], canvas.size["height"]
    # Offsets count from the middle of the element.
    ActionChains(driver).move_to_element_with_offset(
        canvas, round((x + 0.5 - W / 2) * w / W), round((y + 0.5 - H / 2) * h / H)).click().perform()


def answer_dialogs(driver, until_script, what):
    """Presses OK (the first button) of every HTML dialog until the page says done."""
    end = time.monotonic() + TIMEOUT
    while time.monotonic() < end:
        if driver.execute_script(until_script):
            return
        driver.execute_script("const b = document.querySelector('#box[open] #box-buttons button');"
                              "if (b) b.click();")
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


LIST_DATA = ("const FS = talexPage.module.FS; const out = [];"
             "const walk = d => { for (const n of FS.readdir(d)) { if (n === '.' || n === '..') continue;"
             " const p = d + '/' + n; if (FS.isDir(FS.stat(p).mode)) walk(p); else out.push(p); } };"
             "walk('/data'); return out;")
READ_SAVE1 = ("const FS = talexPage.module.FS; const p = '/data/talex/game/Save001.dat';"
              "try { return Array.from(FS.readFile(p)); } catch (e) { return null; }")


def main():
    page_dir, talex, game = sys.argv[1:4]
    failures = 0
    checks = 0

    def check(ok, message):
        nonlocal failures, checks
        checks += 1
        print(("ok   " if ok else "FAIL ") + message, flush=True)
        if not ok:
            failures += 1

    server = serve(page_dir)
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html"
    opts = Options()
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1000,800",
                "--autoplay-policy=no-user-gesture-required", "--disable-dev-shm-usage"):
        opts.add_argument(arg)
    opts.binary_location = "/usr/bin/chromium"
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=opts)
    driver.set_script_timeout(TIMEOUT)
    try:
        start = time.monotonic()
        driver.get(url)
        # 1. The title, before any input.
        web = first_wait_frame(driver)
        title_ms = driver.execute_script("return talexPage.firstWaitMs")
        first_ms = driver.execute_script("return talexPage.firstFrameMs")
        print(f"load to first frame: {first_ms:.0f} ms, load to the first wait (title): {title_ms:.0f} ms "
              f"(wall {1000 * (time.monotonic() - start):.0f} ms)", flush=True)
        native = native_screenshot(talex, game, [])
        n = differing_pixels(web, native)
        check(n == 0, f"the title matches the native run ({n} pixels differ)")

        # 2. New game, to the first message (the page leaves the opening
        # movie out; the native run plays it to its end, which changes no
        # picture after it).
        wait_for(driver, "return talexPage.waitPasses >= 3", "the wait to settle")
        reset_waits(driver)
        click_screen(driver, *NEW_GAME)
        web = settled_frame(driver)
        native = native_screenshot(talex, game, [NEW_GAME])
        n = differing_pixels(web, native, RETURN_ICON)
        check(n == 0, f"after a click the page matches the native run ({n} pixels differ)")
        if n:
            with open(os.path.join(page_dir, "..", "web-mismatch.bgra"), "wb") as f:
                f.write(web)

        # 3. Slot 1 saved, the page reloaded, slot 1 loaded.
        saved = web
        reset_waits(driver)
        driver.execute_script("talexPage.pick(true, 1)")
        answer_dialogs(driver, "return talexPage.waitFrame[1] !== null && talexPage.waitPasses >= 3",
                       "the save to end")
        driver.execute_script("return talexPage.flush()")
        files = driver.execute_script(LIST_DATA)
        check(any(f.endswith("/Save001.dat") for f in files), f"slot 1 is written under /data ({files})")
        saved_file = driver.execute_script(READ_SAVE1)
        driver.refresh()
        first_wait_frame(driver)
        check(driver.execute_script(READ_SAVE1) == saved_file and saved_file is not None,
              "slot 1's file is the same after the reload")
        wait_for(driver, "return talexPage.waitPasses >= 3", "the wait to settle after the reload")
        # A new game to its first message, then the load screen's slot 1.
        reset_waits(driver)
        click_screen(driver, *NEW_GAME)
        settled_frame(driver)
        wait_for(driver, "return talexPage.waitPasses >= 3", "the first message to settle")
        reset_waits(driver)
        driver.execute_script("talexPage.pick(false, 1)")
        answer_dialogs(driver, "return talexPage.waitFrame[1] !== null && talexPage.waitPasses >= 3",
                       "the load to end")
        loaded = bytes(driver.execute_script("return Array.from(talexPage.waitFrame[1])"))
        # The line was read before the save was loaded (the read marks
        # survive the reload too), so its text and name come back grey where
        # the save showed them white: outside the name and text boxes every
        # pixel is the saved one.
        boxes = ((30, 355, 250, 395), (20, 400, 780, 560))

        def outside(i):
            x, y = (i // 4) % W, (i // 4) // W
            return not any(b[0] <= x < b[2] and b[1] <= y < b[3] for b in boxes)

        n = sum(1 for i in range(0, len(saved), 4) if outside(i) and loaded[i:i + 3] != saved[i:i + 3])
        check(n == 0, f"slot 1 loaded after a reload shows the saved scene, its text now read ({n} pixels differ)")
    finally:
        driver.quit()
        server.shutdown()
    print(f"web: {checks - failures} passed, {failures} failed", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
