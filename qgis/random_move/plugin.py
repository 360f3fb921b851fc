"""The plugin's life in QGIS: it adds the Processing provider when the
Python module random_move imports, and otherwise says how to install it,
in the message bar and the log (and on standard error for qgis_process,
which has neither)."""
import sys

from qgis.core import Qgis, QgsApplication, QgsMessageLog

from .module import missing_module_text


class RandomMovePlugin:
    def __init__(self, iface):
        self.iface = iface
        self.provider = None

    def initProcessing(self):  # noqa: N802 (QGIS's name)
        if self.provider is not None:
            return
        missing = missing_module_text()
        if missing:
            QgsMessageLog.logMessage(missing, "random_move", Qgis.Critical)
            if self.iface is None:
                sys.stderr.write(missing + "\n")
            return
        from .provider import RandomMoveProvider
        self.provider = RandomMoveProvider()
        QgsApplication.processingRegistry().addProvider(self.provider)

    def initGui(self):  # noqa: N802 (QGIS's name)
        self.initProcessing()
        missing = missing_module_text()
        if missing and self.iface is not None:
            self.iface.messageBar().pushMessage("random_move", missing, level=Qgis.Critical,
                                                duration=0)

    def unload(self):
        if self.provider is not None:
            QgsApplication.processingRegistry().removeProvider(self.provider)
            self.provider = None
