"""Builds the compiled part of the Python package, random_move._core, with
the project's CMake build, for the Python that runs this (its headers and
its numpy): pip and `python3 -m build` call it through pyproject.toml. Only
the module's own target is built, without the programs' optional parts
(plot, GIS, MPI) or the tests. The version is the CMake project's."""
import os
import re
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

TOP = os.path.dirname(os.path.abspath(__file__))


def project_version():
    with open(os.path.join(TOP, "CMakeLists.txt"), encoding="utf-8") as cmake_lists:
        return re.search(r"project\(random_move VERSION ([0-9.]+)", cmake_lists.read()).group(1)


class cmake_build_ext(build_ext):
    """Runs CMake for each extension and puts the module it built where
    setuptools packs it."""

    def build_extension(self, ext):
        build = os.path.join(os.path.abspath(self.build_temp), "cmake")
        configure = ["cmake", "-S", TOP, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                     "-DRM_TESTS=OFF", "-DRM_PLOT=OFF", "-DRM_GIS=OFF", "-DRM_MPI=OFF",
                     "-DRM_PYTHON=ON", f"-DRM_PYTHON_EXECUTABLE={sys.executable}"]
        if shutil.which("ninja") and not os.path.exists(os.path.join(build, "CMakeCache.txt")):
            configure += ["-G", "Ninja"]
        try:  # pybind11's CMake files, wherever this Python's pybind11 keeps them
            import pybind11
            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 1, 6)))
        subprocess.run(["cmake", "--build", build, "--target", "rm_python", "--parallel", jobs],
                       check=True)
        built = os.path.join(build, "python", "random_move",
                             "_core" + sysconfig.get_config_var("EXT_SUFFIX"))
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built, target)


setup(version=project_version(),
      ext_modules=[Extension("random_move._core", sources=[])],
      cmdclass={"build_ext": cmake_build_ext})
