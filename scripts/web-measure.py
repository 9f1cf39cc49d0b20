#!/usr/bin/python3
"""Measures the page: its transfer size (gzip -9 of the engine, its scripts
and the font), the time from load to the first frame and to the first wait
for the player in headless Chromium, and the time of one cross-fade frame in
the browser beside the desktop build (the same program, crossfade_frames).

usage: scripts/web-measure.py [PAGE_DIR] [NATIVE_CROSSFADE_FRAMES]
  (defaults: build-web/page, build-bench/bench/crossfade_frames)
"""
import gzip
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import page_test  # noqa: E402
from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.options import Options  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402


def main():
    page = sys.argv[1] if len(sys.argv) > 1 else "build-web/page"
    native = sys.argv[2] if len(sys.argv) > 2 else "build-bench/bench/crossfade_frames"
    total = 0
    for name in ("talex.wasm", "talex.js", "talex-page.js", "talex-page.css", "index.html", "fonts/ipag.ttf"):
        with open(os.path.join(page, name), "rb") as f:
            raw = f.read()
        packed = len(gzip.compress(raw, 9))
        total += packed
        print(f"{name:16} {len(raw):9d} bytes, {packed:9d} gzip")
    print(f"transfer before the game's data: {total} bytes ({total / 1e6:.2f} MB) gzip")

    server = page_test.serve(page)
    base = f"http://127.0.0.1:{server.server_address[1]}/"
    opts = Options()
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1000,800",
                "--autoplay-policy=no-user-gesture-required"):
        opts.add_argument(arg)
    opts.binary_location = "/usr/bin/chromium"
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=opts)
    try:
        for run in range(3):
            driver.get(base + "index.html")
            page_test.wait_for(driver, "return talexPage.firstFrameMs !== null", "the first frame")
            page_test.first_wait_frame(driver)
            first, wait = driver.execute_script("return [talexPage.firstFrameMs, talexPage.firstWaitMs]")
            print(f"run {run + 1}: load to the first frame {first:.0f} ms, to the first wait for the player {wait:.0f} ms")
        driver.get(base + "crossfade.html")
        line = page_test.wait_for(driver, "return document.getElementById('out').textContent", "the cross-fade", 300)
        print("browser: " + line.strip())
    finally:
        driver.quit()
        server.shutdown()
    browser_us = float(re.search(r"([0-9.]+) us", line).group(1))
    if os.path.exists(native):
        out = subprocess.run([native], capture_output=True, text=True, check=True).stdout
        print("native:  " + out.strip())
        native_us = float(re.search(r"([0-9.]+) us", out).group(1))
        print(f"cross-fade frame time, browser / native: {browser_us / native_us:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
