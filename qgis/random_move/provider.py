"""The Processing provider "random_move" and its algorithms."""
from qgis.core import QgsProcessingProvider

from .connectivity_algorithm import PatchConnectivity
from .density_algorithm import VisitDensity
from .exact_algorithm import ExactVisits, FinalPoints
from .tracks_algorithm import WalksAsTracks


class RandomMoveProvider(QgsProcessingProvider):
    def id(self):
        return "random_move"

    def name(self):
        return "random_move"

    def longName(self):  # noqa: N802 (QGIS's name)
        return "random_move: points moving on a fitness landscape"

    def loadAlgorithms(self):  # noqa: N802 (QGIS's name)
        for algorithm in (VisitDensity(), ExactVisits(), FinalPoints(), WalksAsTracks(),
                          PatchConnectivity()):
            self.addAlgorithm(algorithm)
