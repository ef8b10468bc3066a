"""./run demo on a machine without a display: the relay runs without a window, the README's demo
call gets the sandbox's receipt, and Ctrl-C ends the demo with the settings file put back.

Usage: run_demo_test.py <source folder> <build folder>
"""
import os
import re
import signal
import subprocess
import sys
import threading
import unittest

SOURCE = BUILD = None
TIMEOUT = 120


def read_file(path):
    if not os.path.exists(path):
        return None
    with open(path) as file:
        return file.read()


def write_file(path, text):
    with open(path, "w") as file:
        file.write(text)


class RunDemoTest(unittest.TestCase):
    def test_demo_runs_without_a_display(self):
        env = {name: value for name, value in os.environ.items() if name not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["RELAY_BUILD_DIR"] = BUILD
        # Settings of the user's own, which the demo must put back when it ends.
        settings = os.path.join(BUILD, "ProxyServer.ini")
        yours = read_file(settings)
        mine = "[SERVERS]\n0=https://claims.example/soap\n"
        write_file(settings, mine)
        self.addCleanup(lambda: os.remove(settings) if yours is None else write_file(settings, yours))
        demo = subprocess.Popen([os.path.join(SOURCE, "run"), "demo"], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, env=env, start_new_session=True)
        lines = []
        ready = threading.Event()

        def follow():
            for line in demo.stdout:
                lines.append(line)
                if "listener-started address=" in line:
                    ready.set()
            ready.set()

        reader = threading.Thread(target=follow, daemon=True)
        reader.start()
        try:
            started = ready.wait(TIMEOUT) and any("listener-started address=" in line for line in lines)
            self.assertTrue(started, "".join(lines))
            call = next(line.strip() for line in lines if line.strip().startswith("curl "))
            answer = subprocess.run(call, shell=True, capture_output=True, text=True, timeout=60)
            self.assertIn("RECEIPT H00000000-demo (9 bytes)", answer.stdout, (call, answer.stderr, "".join(lines)))
        finally:
            os.killpg(demo.pid, signal.SIGINT)
            demo.wait(TIMEOUT)
            reader.join(TIMEOUT)
        self.assertEqual(demo.returncode, 0, "".join(lines))
        self.assertTrue(any(re.search(r"info call .* op=QovixUpload code=H00000000 result=answered", line)
                            for line in lines), "".join(lines))
        self.assertEqual(read_file(settings), mine)


if __name__ == "__main__":
    SOURCE, BUILD = sys.argv[1:3]
    unittest.main(argv=[sys.argv[0]], verbosity=2)
