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
    """The native headless run's back buffer (B G R A rows top down, A 0)."""
    with tempfile.TemporaryDirectory() as tmp:
        inp = os.path.join(tmp, "input.txt")
        with open(inp, "w") as f:
            # Where the page's click lands: the middle of the canvas.
            f.write("click 400 300\n" * clicks)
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


def differing_pixels(a, b):
    a, b = rgb_only(a), rgb_only(b)
    return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])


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


def click_screen(driver):
    canvas = driver.find_element(By.ID, "screen")
    ActionChains(driver).move_to_element(canvas).click().perform()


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
        # 1. The opening, before any input.
        web = first_wait_frame(driver)
        title_ms = driver.execute_script("return talexPage.firstWaitMs")
        first_ms = driver.execute_script("return talexPage.firstFrameMs")
        print(f"load to first frame: {first_ms:.0f} ms, load to the first wait (title): {title_ms:.0f} ms "
              f"(wall {1000 * (time.monotonic() - start):.0f} ms)", flush=True)
        native = native_screenshot(talex, game, 0)
        n = differing_pixels(web, native)
        check(n == 0, f"the opening matches the native run ({n} pixels differ)")

        # 2. One click; the native run clicks the movie away first.
        wait_for(driver, "return talexPage.waitPasses >= 3", "the wait to settle")
        reset_waits(driver)
        click_screen(driver)
        web = settled_frame(driver)
        native = native_screenshot(talex, game, 2)
        n = differing_pixels(web, native)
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
        files = driver.execute_script(
            "const FS = talexPage.module.FS; const out = [];"
            "const walk = d => { for (const n of FS.readdir(d)) { if (n === '.' || n === '..') continue;"
            " const p = d + '/' + n; if (FS.isDir(FS.stat(p).mode)) walk(p); else out.push(p); } };"
            "walk('/data'); return out;")
        check(any(f.endswith("/Save001.dat") for f in files), f"slot 1 is written under /data ({files})")
        driver.refresh()
        first_wait_frame(driver)
        wait_for(driver, "return talexPage.waitPasses >= 3", "the wait to settle after the reload")
        reset_waits(driver)
        driver.execute_script("talexPage.pick(false, 1)")
        answer_dialogs(driver, "return talexPage.waitFrame[1] !== null && talexPage.waitPasses >= 3",
                       "the load to end")
        loaded = bytes(driver.execute_script("return Array.from(talexPage.waitFrame[1])"))
        n = differing_pixels(loaded, saved)
        check(n == 0, f"slot 1 loaded after a reload shows the saved scene ({n} pixels differ)")
    finally:
        driver.quit()
        server.shutdown()
    print(f"web: {checks - failures} passed, {failures} failed", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
