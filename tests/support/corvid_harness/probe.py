"""The test probe of a program of the platform stand-in: a Unix socket (CORVID_UI_CONTROL for
corvid), one JSON request per line, one JSON reply per line."""
import json
import socket


class ProbeError(RuntimeError):
    pass


class ProbeClient:
    def __init__(self, path):
        self.path = path

    def probe(self, request, timeout=5.0):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(timeout)
            s.connect(self.path)
            s.sendall(json.dumps(request).encode() + b"\n")
            reply = b""
            while not reply.endswith(b"\n"):
                chunk = s.recv(65536)
                if not chunk:
                    break
                reply += chunk
        if not reply:
            raise ProbeError("no reply to %r" % request)
        return json.loads(reply)

    def try_probe(self, request, timeout=5.0):
        """The reply, or {} when the program did not answer (not up yet, gone, or a broken reply)."""
        try:
            return self.probe(request, timeout)
        except (OSError, ProbeError, ValueError):
            return {}

    def act(self, request):
        """The reply of a request that must succeed; ProbeError when it did not."""
        reply = self.probe(request)
        if not reply.get("ok"):
            raise ProbeError("%r failed: %r" % (request, reply))
        return reply


def find_node(node, name, row=None, inside_row=None):
    """The node with this object name in a probe tree dump (depth first), or None; within the
    list row `row` when given (a node dumped with "row" is that row's item), shown or not."""
    if not node:
        return None
    if node.get("row", -1) >= 0:
        inside_row = node["row"]
    if node.get("name") == name and (row is None or inside_row == row):
        return node
    for child in node.get("children", []):
        found = find_node(child, name, row, inside_row)
        if found:
            return found
    return None


def find_visible(node, name, row=None, inside_row=None):
    """The first visible node with this object name in a probe tree dump (depth first), within
    the list row `row` when given (a node dumped with "row" is that row's item)."""
    if not node:
        return None
    if node.get("row", -1) >= 0:
        inside_row = node["row"]
    if node.get("name") == name and node.get("visible") and (row is None or inside_row == row):
        return node
    for child in node.get("children", []):
        found = find_visible(child, name, row, inside_row)
        if found:
            return found
    return None
