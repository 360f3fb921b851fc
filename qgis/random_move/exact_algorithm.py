"""Exact expected visits, and where the points end up: the walk's
distribution propagated through its law instead of sampled (the exact
engine, as random_move_density -exact and -final give them), by the
module's density(exact=True, final=...)."""
from qgis.core import (QgsProcessingAlgorithm, QgsProcessingOutputString,
                       QgsProcessingParameterRasterDestination)

from . import help as texts
from .module import engine
from .outputs import write_raster
from .study import Study, add_study_parameters
from .styles import style_density


class _Exact(QgsProcessingAlgorithm):
    """The exact engine's answer: expected visits, or with `final` the
    expected points on each cell after the last move."""
    final = False

    def createInstance(self):  # noqa: N802 (QGIS's name)
        return type(self)()

    def initAlgorithm(self, config=None):  # noqa: N802 (QGIS's name)
        add_study_parameters(self, exact=True)
        self.addParameter(QgsProcessingParameterRasterDestination("OUTPUT", self.displayName()))
        self.addOutput(QgsProcessingOutputString("SEED", "Seed of the random starts"))

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802 (QGIS's name)
        with Study(self, parameters, context, feedback, exact=True) as study:
            output = self.parameterAsOutputLayer(parameters, "OUTPUT", context)
            made = study.call(engine().density, feedback, exact=True, final=self.final)
            values = made.final if self.final else made
            if not study.random:
                study.seed = None
            write_raster(output, values.values, study.dataset,
                         dict(study.metadata(), random_move_exact="yes",
                              random_move_output="final" if self.final else "visits"))
        # Six powers of ten below the largest expectation.
        style_density(context, output, decades=6)
        return {"OUTPUT": output, "SEED": "" if study.seed is None else str(study.seed)}


class ExactVisits(_Exact):
    def name(self):
        return "exact_visits"

    def displayName(self):  # noqa: N802 (QGIS's name)
        return "Exact expected visits"

    def shortHelpString(self):  # noqa: N802 (QGIS's name)
        return texts.EXACT


class FinalPoints(_Exact):
    final = True

    def name(self):
        return "final_points"

    def displayName(self):  # noqa: N802 (QGIS's name)
        return "Where the points end up"

    def shortHelpString(self):  # noqa: N802 (QGIS's name)
        return texts.FINAL
