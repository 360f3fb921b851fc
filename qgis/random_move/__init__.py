"""The QGIS plugin random_move: a Processing provider whose algorithms call
the Python module random_move (the one engine, in this process). QGIS
calls classFactory when it loads the plugin, and qgis_process too, with no
interface (iface None)."""


def classFactory(iface):  # noqa: N802 (QGIS's name)
    from .plugin import RandomMovePlugin
    return RandomMovePlugin(iface)
