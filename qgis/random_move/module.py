"""The Python module random_move, which the algorithms call: its import,
and what to say when it fails.

QGIS imports this plugin as the top-level package `random_move`, the
module's own name, so `import random_move` here finds the plugin itself.
The module is found on the rest of Python's path instead (the Debian
package's /usr/lib/python3/dist-packages, or PYTHONPATH) and loaded under
another name; it imports its own parts relatively, so it works under any."""
import importlib.machinery
import importlib.util
import os
import sys

_PLUGIN = os.path.dirname(os.path.abspath(__file__))
_NAME = "random_move_engine"
_INSTALL = ("Install the Debian package random-move, which puts the module where QGIS's "
            "Python finds it (/usr/lib/python3/dist-packages), or start QGIS with PYTHONPATH "
            "set to the folder that holds random_move/ (a build's build/python folder).")
_NEEDED = ("density", "walk", "random_starts", "start_cells")
_COMPANIONS = ("rasterio", "xarray", "rioxarray")


def _holds_this_plugin(folder):
    candidate = os.path.join(folder or ".", "random_move")
    try:
        return os.path.samefile(candidate, _PLUGIN)
    except OSError:
        return False


def engine():
    """The module random_move; ImportError when it is not installed."""
    if _NAME in sys.modules:
        return sys.modules[_NAME]
    search = [folder for folder in sys.path if not _holds_this_plugin(folder)]
    found = importlib.machinery.PathFinder.find_spec("random_move", search)
    if found is None or not found.submodule_search_locations:
        raise ImportError("No module named 'random_move' besides this plugin")
    spec = importlib.util.spec_from_file_location(
        _NAME, found.origin, submodule_search_locations=list(found.submodule_search_locations))
    module = importlib.util.module_from_spec(spec)
    sys.modules[_NAME] = module
    try:
        spec.loader.exec_module(module)
    except BaseException:
        del sys.modules[_NAME]
        raise
    return module


def missing_module_text():
    """"" when the module imports with what the plugin needs, else what is
    wrong and how to install it."""
    try:
        module = engine()
    except ImportError as error:
        return f"random_move: the Python module random_move cannot be imported ({error}). " + \
            _INSTALL
    for name in _NEEDED:
        if not hasattr(module, name):
            return (f"random_move: the Python module random_move at {module.__file__} is too "
                    f"old for this plugin (it has no {name}). " + _INSTALL)
    # The module's raster route reads a raster with rasterio and gives its
    # visits as an xarray DataArray through rioxarray.
    missing = []
    for companion in _COMPANIONS:
        try:
            importlib.import_module(companion)
        except ImportError:
            missing.append(companion)
    if missing:
        return ("random_move: the plugin reads rasters through "
                + " and ".join(missing) + ", which QGIS's Python cannot import; install "
                + " ".join(f"python3-{name}" for name in missing) + " (Debian).")
    return ""
