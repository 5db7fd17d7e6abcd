"""The simulated library's control folder (ZUVOV_SIM_CONTROL, see sim/README.md): tests and
benchmarks inject updates and faults by dropping files of JSON command lines there. The library
takes the files in name order and deletes each once every command in it ran."""
import json
import os

from .probe import ProbeError
from .waiting import wait_until


class SimControl:
    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.count = 0

    def drop(self, lines):
        """Writes command lines as one file (under another name first, then renamed, so the
        library never reads it half-written) and returns at once; the file's final path."""
        self.count += 1
        tmp = os.path.join(self.folder, "%06d.tmp" % self.count)
        with open(tmp, "w", encoding="utf-8") as f:
            f.write("".join(line + "\n" for line in lines))
        final = tmp[:-4] + ".json"
        os.rename(tmp, final)
        return final

    def send(self, *commands, patience=20):
        """Hands command objects to the library and waits until it has taken them."""
        final = self.drop([json.dumps(c, ensure_ascii=False) for c in commands])
        if not wait_until(lambda: not os.path.exists(final), patience):
            raise ProbeError("the library did not take control file %s" % final)
