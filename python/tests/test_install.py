"""After make install, the system's Python imports quorvex from the prefix and finds the plug-ins there."""

import os
import shutil
import subprocess
import sys

from conftest import BINARY_DIR, EXAMPLES

FIT = """
import json, quorvex
ws = quorvex.open()
r = ws.fit(method="lm")
print(json.dumps([quorvex.__file__, quorvex.program_dir(), r.iterations, list(r.values)]))
"""


def run_fit(folder, pythonpath):
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = pythonpath
    run = subprocess.run([sys.executable, "-c", FIT], cwd=folder, env=env, capture_output=True,
                         text=True, check=True)
    import json
    return json.loads(run.stdout)


def test_installed_package_fits_as_the_built_one(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", str(BINARY_DIR), "--prefix", str(prefix)], check=True,
                   stdout=subprocess.DEVNULL)
    site = prefix / "lib" / ("python%d.%d" % sys.version_info[:2]) / "dist-packages"
    assert (site / "quorvex" / "__init__.py").exists()
    folder = tmp_path / "peaks"
    shutil.copytree(EXAMPLES / "peaks", folder)
    # the build tree's plug-ins must not be what the installed package finds
    installed = run_fit(folder, str(site))
    built = run_fit(folder, str(BINARY_DIR / "python"))
    assert installed[0].startswith(str(site))
    assert installed[1] == str(prefix / "bin")
    assert installed[2:] == built[2:]
