"""Walks as tracks: every point's walk over a fitness raster as a line, as
random_move_gis export -tracks draws a run, by the module's walk()."""
import numpy as np
from qgis.core import (QgsFeature, QgsFeatureSink, QgsField, QgsFields, QgsGeometry,
                       QgsLineString, QgsProcessing, QgsProcessingAlgorithm,
                       QgsProcessingException, QgsProcessingOutputString,
                       QgsProcessingParameterFeatureSink, QgsWkbTypes)
from qgis.PyQt.QtCore import QVariant

from . import help as texts
from .module import engine
from .study import Study, add_study_parameters, run


class WalksAsTracks(QgsProcessingAlgorithm):
    def name(self):
        return "walks_as_tracks"

    def displayName(self):  # noqa: N802 (QGIS's name)
        return "Walks as tracks"

    def shortHelpString(self):  # noqa: N802 (QGIS's name)
        return texts.TRACKS

    def createInstance(self):  # noqa: N802 (QGIS's name)
        return type(self)()

    def initAlgorithm(self, config=None):  # noqa: N802 (QGIS's name)
        add_study_parameters(self)
        self.addParameter(QgsProcessingParameterFeatureSink(
            "OUTPUT", "Tracks", QgsProcessing.TypeVectorLine))
        self.addOutput(QgsProcessingOutputString("SEED", "Seed"))

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802 (QGIS's name)
        with Study(self, parameters, context, feedback) as study:
            return self._tracks(study, parameters, context, feedback)

    def _tracks(self, study, parameters, context, feedback):
        cells = run(feedback, engine().start_cells, study.fitness, study.points,
                    values=study.values)
        positions = study.call(engine().walk, feedback)
        fields = QgsFields()
        fields.append(QgsField("point", QVariant.Int))
        fields.append(QgsField("moves", QVariant.Int))
        sink, output = self.parameterAsSink(parameters, "OUTPUT", context, fields,
                                            QgsWkbTypes.LineString, study.layer.crs())
        if sink is None:
            raise QgsProcessingException("the tracks' layer cannot be created")
        transform = study.dataset.transform
        feedback.setProgressText("writing the tracks")
        for point in range(len(cells)):
            if feedback.isCanceled():
                break
            # The start's cell, then the cell after each move; a vertex at
            # each cell's centre.
            rows = np.concatenate(([cells[point, 0]], positions[point, :, 0])) + 0.5
            columns = np.concatenate(([cells[point, 1]], positions[point, :, 1])) + 0.5
            x, y = transform * (columns, rows)
            feature = QgsFeature(fields)
            feature.setGeometry(QgsGeometry(QgsLineString(list(map(float, x)),
                                                          list(map(float, y)))))
            feature.setAttributes([point, int(positions.shape[1])])
            sink.addFeature(feature, QgsFeatureSink.FastInsert)
            feedback.setProgress(100.0 * (point + 1) / len(cells))
        return {"OUTPUT": output, "SEED": str(study.seed)}
