"""Builds the CMake project and packs what it leaves in <build>/python/velkin as an abi3 wheel."""

import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext


class BuildWithCMake(build_ext):
    def build_extension(self, extension):
        source = Path(__file__).parent
        build = Path(self.build_temp)
        # --fresh: the last build may have been for another interpreter.
        options = ["--fresh", "-G", "Ninja", f"-DPython_EXECUTABLE={sys.executable}"]
        subprocess.check_call(["cmake", "-S", source, "-B", build, *options])
        subprocess.check_call(["cmake", "--build", build, "--target", "velkin-py"])
        package = Path(self.get_ext_fullpath(extension.name)).parent
        shutil.copytree(build / "python" / "velkin", package, dirs_exist_ok=True)


setup(
    packages=["velkin"],
    package_dir={"": "python"},
    ext_modules=[Extension("velkin._velkin", sources=[], py_limited_api=True)],
    cmdclass={"build_ext": BuildWithCMake},
    options={"bdist_wheel": {"py_limited_api": "cp39"}, "build": {"build_base": "build/wheel"}},
)
