"""The Windows installer under Wine, run silently as an administrator's deployment tool would.

Usage: windows_installer_test.py <qovix-relay-VERSION-win64.msi>
"""
import os
import subprocess
import sys
import tempfile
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

    # Installed silently: the program in Program Files, the service registered and stopped, the
    # data folder with the example settings. Removed silently: program and service gone, the
    # operator's settings kept.
    def test_silent_install_and_uninstall(self):
        self.assertEqual(self.wine("msiexec", "/i", "Z:" + MSI.replace("/", "\\"), "/qn").returncode, 0)
        self.assertTrue(os.path.isfile(self.drive_c("Program Files", "Qovix Relay", "ProxyServer.exe")))
        self.assertTrue(os.path.isfile(self.drive_c("ProgramData", "Qovix Relay", "ProxyServer.ini.example")))
        self.assertTrue(os.path.isdir(self.drive_c("ProgramData", "Qovix Relay", "Cert")))
        query = self.wine("sc", "query", "QovixRelay").stdout
        self.assertIn("STOPPED", query)
        version = self.wine("C:\\Program Files\\Qovix Relay\\ProxyServer.exe", "--version")
        self.assertTrue(version.stdout.startswith("Qovix Proxy Server "), version.stdout)

        with open(self.drive_c("ProgramData", "Qovix Relay", "ProxyServer.ini"), "w") as settings:
            settings.write("[SERVERS]\r\n0=https://claims.halcyra.example/soap\r\n")
        self.assertEqual(self.wine("msiexec", "/x", "Z:" + MSI.replace("/", "\\"), "/qn").returncode, 0)
        self.assertFalse(os.path.exists(self.drive_c("Program Files", "Qovix Relay", "ProxyServer.exe")))
        self.assertNotIn("STOPPED", self.wine("sc", "query", "QovixRelay").stdout)
        self.assertTrue(os.path.isfile(self.drive_c("ProgramData", "Qovix Relay", "ProxyServer.ini")))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
