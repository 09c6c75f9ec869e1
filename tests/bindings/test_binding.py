"""Tests of the ctypes binding (bindings/python/klarvo).

Each test runs the binding in a fresh interpreter with KLARVO_LIBRARY set,
so that the real library and the stand-in with fixed answers
(tests/tools/fake_library.c) can both be loaded.
"""

import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

LIBRARY = os.environ["KLARVO_LIBRARY"]
FAKE = os.environ["KLARVO_FAKE_LIBRARY"]
SAMPLES = os.environ.get("KLARVO_SAMPLES", "")
BINDINGS = os.environ["KLARVO_BINDINGS"]


def python(code, library, *args):
    """Runs code with the binding importable; returns its JSON output."""
    env = dict(os.environ, KLARVO_LIBRARY=library, PYTHONPATH=BINDINGS)
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(code)] + list(args),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=60)
    if result.returncode != 0:
        raise AssertionError(result.stderr.decode())
    return json.loads(result.stdout)


class FakeLibraryTests(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="klarvo-binding-")
        self.video = os.path.join(self.dir, "fake-video.avi")
        with open(self.video, "wb") as f:
            f.write(b"FAKE" + bytes(12))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_path_gives_typed_values_and_record(self):
        out = python("""
            import json, sys, klarvo
            info = klarvo.open(sys.argv[1])
            print(json.dumps({
                "keys": list(info), "type": info["container_type"], "by_number": info[1],
                "fps": info["frame_rate"], "long": info["video_duration"],
                "title": info["title"], "format": info["audio_format"]._asdict(),
                "types": info.types, "record": info.record.container_type,
                "absent": info.get("album"), "read_only": not hasattr(info, "__setitem__")}))
            """, FAKE, self.video)
        self.assertEqual(out["type"], 256)
        self.assertEqual(out["by_number"], 256)
        self.assertEqual(out["fps"], 25.0)
        self.assertEqual(out["long"], 5000000000)
        self.assertEqual(out["title"], 'T\u00ebst \u2603 "q"')
        self.assertEqual(out["format"], {"format_tag": 1, "channels": 2, "samples_per_sec": 48000,
                                         "avg_bytes_per_sec": 192000, "block_align": 4,
                                         "bits_per_sample": 16, "cb_size": 0})
        self.assertEqual(out["types"]["video_duration"], "int64")
        self.assertEqual(out["record"], 256)
        self.assertIsNone(out["absent"])
        self.assertTrue(out["read_only"])
        self.assertNotIn("property_300", out["keys"])  # only catalogue numbers are mapped

    def test_file_object_goes_through_callbacks_with_the_hint(self):
        out = python("""
            import io, json, klarvo
            data = io.BytesIO(b"xxFAKE" + bytes(10))
            data.seek(2)
            class Wrapped(io.RawIOBase):  # reads in short pieces
                def __init__(self, raw): self.raw = raw
                def readable(self): return True
                def seekable(self): return True
                def seek(self, *a): return self.raw.seek(*a)
                def tell(self): return self.raw.tell()
                def read(self, n=-1): return self.raw.read(min(n, 3) if n > 0 else n)
            plain = klarvo.open(io.BytesIO(b"FAKE"))
            hinted = klarvo.open(io.BytesIO(b"FAKE"), hint=klarvo.CONTAINER["avi"])
            try:
                klarvo.open(Wrapped(io.BytesIO(b"FAKE")))
                short = "accepted"
            except klarvo.NotMediaError:
                short = "refused"
            print(json.dumps({"plain": plain["container_type"], "hinted": hinted[1],
                              "short": short}))
            """, FAKE)
        self.assertEqual(out, {"plain": 6, "hinted": 256, "short": "accepted"})

    def test_errors(self):
        out = python("""
            import io, json, klarvo, sys
            def outcome(call):
                try:
                    call()
                    return "ok"
                except Exception as error:
                    return type(error).__name__
            closed = io.BytesIO(b"FAKE"); closed.close()
            handle = klarvo.open_handle(sys.argv[1]); handle.close()
            print(json.dumps({
                "unknown": outcome(lambda: klarvo.open(sys.argv[2])),
                "missing": outcome(lambda: klarvo.open(sys.argv[1] + ".missing.avi")),
                "closed_file": outcome(lambda: klarvo.open(closed)),
                "not_a_file": outcome(lambda: klarvo.open(42)),
                "closed_handle": outcome(lambda: handle.get(1)),
                "closed_record": outcome(handle.file_info),
                "handle_closed_flag": handle.closed}))
            """, FAKE, self.video, os.path.join(self.dir, "other.avi"))
        self.assertEqual(out, {"unknown": "FileNotFoundError", "missing": "FileNotFoundError",
                               "closed_file": "ValueError", "not_a_file": "TypeError",
                               "closed_handle": "ValueError", "closed_record": "ValueError",
                               "handle_closed_flag": True})
        with open(os.path.join(self.dir, "other.avi"), "wb") as f:
            f.write(b"not media")
        out = python("""
            import json, klarvo, sys
            try:
                klarvo.open(sys.argv[1]); print(json.dumps("ok"))
            except klarvo.NotMediaError as error:
                print(json.dumps(isinstance(error, ValueError)))
            """, FAKE, os.path.join(self.dir, "other.avi"))
        self.assertTrue(out)


    def test_module_as_a_command(self):
        env = dict(os.environ, KLARVO_LIBRARY=FAKE, PYTHONPATH=BINDINGS)
        missing = os.path.join(self.dir, "missing.avi")
        result = subprocess.run([sys.executable, "-m", "klarvo", self.video, missing],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                timeout=60)
        self.assertEqual(result.returncode, 1, result.stderr)
        video, error = [json.loads(line) for line in result.stdout.splitlines()]
        self.assertEqual(video["video_duration"], 5000000000)
        self.assertEqual(video["audio_format"]["samples_per_sec"], 48000)
        self.assertEqual(video["path"], self.video)
        self.assertEqual(error["path"], missing)
        self.assertIn("error", error)


class RealLibraryTests(unittest.TestCase):
    def test_samples_by_path_and_by_file_object(self):
        files = []
        if SAMPLES and os.path.isdir(SAMPLES):
            files = sorted(os.path.join(SAMPLES, n) for n in os.listdir(SAMPLES)
                           if not n.endswith(".md") and os.path.isfile(os.path.join(SAMPLES, n)))
        out = python("""
            import json, klarvo, sys, os
            results = {}
            for path in sys.argv[1:]:
                try:
                    by_path = klarvo.open(path)
                except klarvo.NotMediaError:
                    results[path] = None
                    continue
                with open(path, "rb") as f:
                    by_file = klarvo.open(f, hint=by_path["container_type"])
                results[path] = [by_path["container_type"], by_file["container_type"],
                                 by_path.record.container_type, len(by_path) > 0]
            print(json.dumps(results))
            """, LIBRARY, *files)
        for path, found in out.items():
            if found is not None:
                self.assertEqual(found[:3], [found[0]] * 3, path)

    def test_unknown_data_and_stale_handles(self):
        out = python("""
            import ctypes, io, json, klarvo
            try:
                klarvo.open(io.BytesIO(b"\\0" * 4096)); unknown = "ok"
            except klarvo.NotMediaError:
                unknown = "NotMediaError"
            lib = klarvo._load()
            t, d, s = ctypes.c_int32(), ctypes.c_void_p(), ctypes.c_uint32()
            # The library refuses handles it never gave out.
            stale = lib.KVO_GetProperty(ctypes.c_void_p(0x1234), 1, ctypes.byref(t),
                                        ctypes.byref(d), ctypes.byref(s))
            print(json.dumps({"unknown": unknown, "stale": stale}))
            """, LIBRARY)
        self.assertEqual(out["unknown"], "NotMediaError")
        self.assertEqual(out["stale"] & 0xFFFFFFFF, 0x80004005)


if __name__ == "__main__":
    unittest.main()
