"""The Windows installer under Wine, run silently as an administrator's deployment tool would.

Usage: windows_installer_test.py <qovix-relay-VERSION-win64.msi>
"""
import glob
import os
import subprocess
import sys
import tempfile
import time
import unittest

MSI = os.path.abspath(sys.argv[1])
WINE = "/usr/lib/wine/wine64"


class InstallerTest(unittest.TestCase):
    def setUp(self):
        self.prefix = tempfile.mkdtemp(prefix="relay-msi-")
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.prefix])
        self.addCleanup(subprocess.run, ["/usr/lib/wine/wineserver", "-k"], env=self.env)

    def wine(self, *arguments):
        return subprocess.run([WINE, *arguments], env=self.env, capture_output=True, text=True, timeout=300)

    def drive_c(self, *parts):
        return os.path.join(self.prefix, "drive_c", *parts)

    def shortcuts(self):
        """The window's Start-menu shortcut: in the common Start menu on Windows; Wine puts it in the
        user's."""
        menus = [self.drive_c("ProgramData", "Microsoft", "Windows", "Start Menu", "Programs"),
                 self.drive_c("users", os.environ.get("USER", "root"), "AppData", "Roaming", "Microsoft", "Windows",
                              "Start Menu", "Programs")]
        return [path for path in (os.path.join(menu, "Qovix claims relay.lnk") for menu in menus) if os.path.isfile(path)]

    def action_lines(self, log, action):
        """The lines of msiexec's log (C:\\<log>) about a custom action."""
        with open(self.drive_c(log), "rb") as file:
            text = file.read()
        text = text.decode("utf-16") if text.startswith(b"\xff\xfe") else text.decode("utf-8", "replace")
        return "\n".join(line for line in text.splitlines() if action + "." in line)

    # Installed silently: the service and window programs in Program Files, the window in the
    # Start menu, the service registered as its own account and stopped, the data folder with the
    # example settings, the account's access and the firewall rule given. Removed silently:
    # programs, shortcut and service gone, access taken back, the operator's settings kept.
    def test_silent_install_and_uninstall(self):
        msi = "Z:" + MSI.replace("/", "\\")
        self.assertEqual(self.wine("msiexec", "/i", msi, "/qn", "/l*v", "C:\\install.log").returncode, 0)
        self.assertTrue(os.path.isfile(self.drive_c("Program Files", "Qovix Relay", "ProxyServer.exe")))
        self.assertTrue(os.path.isfile(self.drive_c("Program Files", "Qovix Relay", "ProxyServerWindow.exe")))
        self.assertEqual(len(self.shortcuts()), 1)
        self.assertIn("Action ended", self.action_lines("install.log", "GrantAccess"))
        account = self.wine("reg", "query", "HKLM\\System\\CurrentControlSet\\Services\\QovixRelay", "/v", "ObjectName")
        self.assertIn("NT SERVICE\\QovixRelay", account.stdout)
        self.assertTrue(os.path.isfile(self.drive_c("ProgramData", "Qovix Relay", "ProxyServer.ini.example")))
        self.assertTrue(os.path.isdir(self.drive_c("ProgramData", "Qovix Relay", "Cert")))
        query = self.wine("sc", "query", "QovixRelay").stdout
        self.assertIn("STOPPED", query)
        # ProxyServer.exe without --service opens the window; installed, it logs in the user's own folder.
        with tempfile.TemporaryFile() as output:  # the window keeps a pipe open: a file does not wait
            opened = subprocess.run([WINE, "C:\\Program Files\\Qovix Relay\\ProxyServer.exe"], env=self.env,
                                    stdin=subprocess.DEVNULL, stdout=output, stderr=output, timeout=120)
        self.assertEqual(opened.returncode, 0)
        user_log = os.path.join("AppData", "Local", "Qovix Relay", "ProxyServer.log")
        deadline = time.monotonic() + 60
        while not glob.glob(self.drive_c("users", "*", user_log)) and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertTrue(glob.glob(self.drive_c("users", "*", user_log)))
        self.assertFalse(os.path.exists(self.drive_c("Program Files", "Qovix Relay", "ProxyServer.log")))
        self.wine("taskkill", "/f", "/im", "ProxyServerWindow.exe")
        version = self.wine("C:\\Program Files\\Qovix Relay\\ProxyServer.exe", "--version")
        self.assertRegex(version.stdout, r"^Qovix Proxy Server \S+\nOpenSSL 3\.\d+\.\d+\n$")

        with open(self.drive_c("ProgramData", "Qovix Relay", "ProxyServer.ini"), "w") as settings:
            settings.write("[SERVERS]\r\n0=https://claims.halcyra.example/soap\r\n")
        self.assertEqual(self.wine("msiexec", "/x", msi, "/qn", "/l*v", "C:\\uninstall.log").returncode, 0)
        self.assertFalse(os.path.exists(self.drive_c("Program Files", "Qovix Relay", "ProxyServer.exe")))
        self.assertFalse(os.path.exists(self.drive_c("Program Files", "Qovix Relay", "ProxyServerWindow.exe")))
        self.assertEqual(self.shortcuts(), [])
        self.assertIn("Action ended", self.action_lines("uninstall.log", "RevokeAccess"))
        self.assertNotIn("STOPPED", self.wine("sc", "query", "QovixRelay").stdout)
        self.assertTrue(os.path.isfile(self.drive_c("ProgramData", "Qovix Relay", "ProxyServer.ini")))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
