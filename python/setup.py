"""Builds the Python package tavex from the sources of the TAVEX3 suite.

The extension module tavex._tavex is made by the suite's own CMake build,
configured here in a build tree of its own with position-independent code
(the libraries of the analysis and the report are linked into a shared
object). Install with the Debian toolchain, without a download:

    python3 -m venv --system-site-packages venv
    venv/bin/python -m pip install --no-build-isolation ./python

Environment: TAVEX_CMAKE_BUILD_DIR names the CMake build tree (default: one
under setuptools' build directory), TAVEX_SOURCE_DIR the suite's sources
(default: the folder above this one), TAVEX_BUILD_JOBS the compile jobs
(default 2).
"""
import os
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent


class CMakeExtension(Extension):
    """An extension that CMake builds; setuptools compiles nothing itself."""

    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    """Configures and builds the target _tavex, then copies it into place."""

    def build_extension(self, ext):
        source = Path(os.environ.get("TAVEX_SOURCE_DIR") or HERE.parent).resolve()
        if not (source / "analysis" / "analysis.h").is_file():
            raise RuntimeError(
                f"the sources of the suite are not in {source}: install from python/ of the "
                "source tree, or name the tree in TAVEX_SOURCE_DIR")
        if shutil.which("cmake") is None:
            raise RuntimeError("cmake is missing: install the Debian packages cmake g++ make")
        build = Path(os.environ.get("TAVEX_CMAKE_BUILD_DIR")
                     or Path(self.build_temp).resolve() / "cmake").resolve()
        build.mkdir(parents=True, exist_ok=True)
        subprocess.check_call([
            "cmake", "-S", str(source), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
            "-DCMAKE_POSITION_INDEPENDENT_CODE=ON",
            "-DTAVEX_PYTHON_EXTENSION=ON",
            "-DTAVEX_PYTHON=OFF", "-DTAVEX_TESTS=OFF", "-DTAVEX_BENCH=OFF",
            f"-DPYTHON_EXECUTABLE={sys.executable}",
        ])
        jobs = os.environ.get("TAVEX_BUILD_JOBS", "2")
        subprocess.check_call(["cmake", "--build", str(build), "--target", "_tavex", "-j", jobs])
        built = build / "python" / ("_tavex" + sysconfig.get_config_var("EXT_SUFFIX"))
        dest = Path(self.get_ext_fullpath(ext.name))
        dest.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, dest)


setup(
    name="tavex",
    version="1.0",
    description="Optimal scaling of categorical and numerical items (the TAVEX3 analysis) for pandas",
    packages=["tavex"],
    ext_modules=[CMakeExtension("tavex._tavex")],
    cmdclass={"build_ext": CMakeBuild},
    install_requires=["numpy", "pandas"],
    python_requires=">=3.9",
    zip_safe=False,
)
