"""The example of docs/python.md runs as it stands and shows what it says."""
import contextlib
import io
import os
import re
import tempfile
import unittest

from helpers import SOURCE


class DocsExample(unittest.TestCase):
    def test_example_runs(self):
        text = (SOURCE / "docs" / "python.md").read_text()
        blocks = re.findall(r"```python\n(.*?)```", text, re.S)
        self.assertEqual(len(blocks), 1)
        here = os.getcwd()
        with tempfile.TemporaryDirectory() as d:
            os.chdir(d)
            try:
                out = io.StringIO()
                with contextlib.redirect_stdout(out):
                    names = {}
                    exec(compile(blocks[0], "docs/python.md", "exec"), names)
                with open("example.tvx", "rb") as f:
                    saved = f.read()
            finally:
                os.chdir(here)
        model = names["model"]
        self.assertEqual(saved, model.result_file_)
        self.assertEqual(list(model.quantifications_.loc["party"].index), ["left", "centre", "right"])
        self.assertEqual(names["scores"].shape, (6, 2))
        self.assertIn("quantification", out.getvalue())


if __name__ == "__main__":
    unittest.main()
