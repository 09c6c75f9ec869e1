"""python3 -m klarvo FILE...: prints each file's properties as one JSON
object per line ({"path": ..., "error": ...} for files that cannot be read or
are not media). Exit status 0 when every file was recognised, else 1."""

import json
import sys

from . import NotMediaError, open as open_media


def main(paths):
    status = 0
    for path in paths:
        try:
            info = open_media(path)
        except (OSError, NotMediaError) as error:
            print(json.dumps({"path": path, "error": str(error)}))
            status = 1
            continue
        values = {"path": path}
        for name, value in info.items():
            values[name] = value._asdict() if hasattr(value, "_asdict") else (
                value.hex() if isinstance(value, bytes) else value)
        print(json.dumps(values, ensure_ascii=False))
    return status


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.stderr.write("usage: python3 -m klarvo FILE...\n")
        sys.exit(2)
    sys.exit(main(sys.argv[1:]))
