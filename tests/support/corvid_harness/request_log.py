"""The simulated library's request log (ZUVOV_SIM_REQUEST_LOG): one line per request received,
a monotonic time stamp in milliseconds, a blank, the request JSON."""
import json


class RequestLog:
    def __init__(self, path):
        self.path = path

    def entries(self):
        out = []
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                for line in f:
                    brace = line.find("{")
                    if brace < 0:
                        continue
                    try:
                        out.append((float(line[:brace].strip() or 0), json.loads(line[brace:])))
                    except ValueError:
                        continue
        except OSError:
            pass
        return out

    def count(self):
        """Lines so far, without parsing them (cheap enough to read while a burst runs)."""
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                return sum(1 for _ in f)
        except FileNotFoundError:
            return 0

    def mark(self):
        return len(self.entries())

    def since(self, mark, request_type=None, chat_id=None):
        out = []
        for stamp, r in self.entries()[mark:]:
            if request_type is not None and r.get("@type") != request_type:
                continue
            if chat_id is not None and r.get("chat_id") != chat_id:
                continue
            out.append((stamp, r))
        return out
