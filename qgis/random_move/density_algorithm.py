"""Visit density: how often points moving over a fitness raster visit each
cell, on the raster's grid, by the module's density()."""
from qgis.core import (QgsProcessingAlgorithm, QgsProcessingOutputString,
                       QgsProcessingParameterRasterDestination)

from . import help as texts
from .module import engine
from .outputs import write_raster
from .study import Study, add_study_parameters
from .styles import style_density


class VisitDensity(QgsProcessingAlgorithm):
    def name(self):
        return "visit_density"

    def displayName(self):  # noqa: N802 (QGIS's name)
        return "Visit density"

    def shortHelpString(self):  # noqa: N802 (QGIS's name)
        return texts.DENSITY

    def createInstance(self):  # noqa: N802 (QGIS's name)
        return type(self)()

    def initAlgorithm(self, config=None):  # noqa: N802 (QGIS's name)
        add_study_parameters(self)
        self.addParameter(QgsProcessingParameterRasterDestination("OUTPUT", "Visit density"))
        self.addOutput(QgsProcessingOutputString("SEED", "Seed"))

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802 (QGIS's name)
        with Study(self, parameters, context, feedback) as study:
            output = self.parameterAsOutputLayer(parameters, "OUTPUT", context)
            visits = study.call(engine().density, feedback)
            write_raster(output, visits.values, study.dataset, study.metadata())
        style_density(context, output)
        return {"OUTPUT": output, "SEED": str(study.seed)}
