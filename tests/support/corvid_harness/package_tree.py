"""A temporary package tree laid out like the installed package: the program folder
app/native beside the application data folder data/, with programs copied in from the build's
package (CORVID_PROGRAM_DIR or a folder given)."""
import os
import shutil
import tempfile

# No API credentials are built into the programs; the simulated library takes any, and these
# are the ones the README shows.
DEMO_CREDENTIALS = {"TG_API_ID": "12345", "TG_API_HASH": "0123456789abcdef0123456789abcdef"}


class PackageTree:
    def __init__(self, prefix="corvid-e2e-", root=None):
        """A fresh temporary folder, or `root` (made by the caller, and still empty)."""
        self.root = root or tempfile.mkdtemp(prefix=prefix)
        self.native = os.path.join(self.root, "app", "native")
        self.data = os.path.join(self.root, "data")
        os.makedirs(self.native)
        os.makedirs(self.data)

    def install(self, names, source=None, optional=()):
        """Copies programs and libraries from `source` (default CORVID_PROGRAM_DIR). The programs
        find the data folder and each other from their own path, so they are copied; a library
        link (libz.so.2 to the system's zlib) stays a link. Names in `optional` may be missing."""
        source = source or os.environ["CORVID_PROGRAM_DIR"]
        for name in names:
            src = os.path.join(source, name)
            if name in optional and not os.path.lexists(src):
                continue
            if os.path.islink(src):
                os.symlink(os.path.realpath(src), os.path.join(self.native, name))
            else:
                shutil.copy2(src, os.path.join(self.native, name))

    def pids_of(self, program):
        """Processes running a program of this tree (started by a test, a program or the bus)."""
        path = os.path.join(self.native, program)
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                if os.readlink("/proc/%s/exe" % entry) == path:
                    pids.append(int(entry))
            except OSError:
                pass
        return pids

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)
