"""The pictures of docs/qgis.md, taken in QGIS itself (under Xvfb, by
scripts/qgis-screenshots.sh): the Visit density dialog, with terra's
elevation raster and Luxembourg's communes loaded, and its result on the
map, styled as the plugin styles it, with its legend.
Usage: python3 qgis/screenshots.py OUT-FOLDER STARTS.gpkg"""
import os
import sys

from qgis.core import (QgsApplication, QgsFillSymbol, QgsMarkerSymbol,
                       QgsProcessingContext, QgsProcessingFeedback, QgsProject,
                       QgsRasterLayer, QgsVectorLayer)

TERRA = "/usr/lib/R/site-library/terra/ex"


def settle(application):
    for _ in range(40):
        application.processEvents()


def main(out, starts_path):
    application = QgsApplication([], True)
    application.initQgis()
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, here)
    sys.path.insert(1, os.path.join(QgsApplication.pkgDataPath(), "python", "plugins"))
    from processing.core.Processing import Processing
    Processing.initialize()
    import random_move as plugin_package
    plugin = plugin_package.classFactory(None)
    plugin.initProcessing()
    from random_move.styles import DensityStyle

    project = QgsProject.instance()
    elev = QgsRasterLayer(os.path.join(TERRA, "elev.tif"), "elev")
    communes = QgsVectorLayer(os.path.join(TERRA, "lux.shp"), "communes", "ogr")
    starts = QgsVectorLayer(starts_path, "starts", "ogr")
    project.addMapLayers([elev, communes, starts])
    registry = QgsApplication.processingRegistry()
    algorithm = registry.createAlgorithmById("random_move:visit_density")

    from processing.gui.AlgorithmDialog import AlgorithmDialog
    dialog = AlgorithmDialog(algorithm)
    dialog.setParameters({"RASTER": elev, "STARTS": starts, "MOVES": 100000,
                          "SHIFT_SIZE": 100000, "SEED": "2024"})
    dialog.resize(1000, 720)
    dialog.show()
    settle(application)
    dialog.grab().save(os.path.join(out, "qgis_dialog.png"))
    dialog.close()

    output = os.path.join(out, ".qgis_visits.tif")
    context, feedback = QgsProcessingContext(), QgsProcessingFeedback()
    results, ok = algorithm.run({"RASTER": elev, "STARTS": starts, "MOVES": 100000,
                                 "SHIFT_SIZE": 100000, "SEED": "2024", "OUTPUT": output},
                                context, feedback)
    assert ok, "the visit density failed"
    visits = QgsRasterLayer(output, "visits (seed 2024)")
    DensityStyle().postProcessLayer(visits, context, feedback)
    communes.setRenderer(communes.renderer().clone())
    communes.renderer().setSymbol(QgsFillSymbol.createSimple(
        {"color": "0,0,0,0", "outline_color": "80,80,80", "outline_width": "0.3"}))
    starts.renderer().setSymbol(QgsMarkerSymbol.createSimple(
        {"name": "circle", "color": "230,30,30", "size": "2.2", "outline_color": "white"}))
    project.addMapLayer(visits)
    root = project.layerTreeRoot()
    for layer in (visits, elev):   # the visits above the elevation, below the lines
        node = root.findLayer(layer.id())
        root.insertChildNode(len(root.children()), node.clone())
        root.removeChildNode(node)
    root.findLayer(elev.id()).setItemVisibilityChecked(False)

    from qgis.gui import QgsLayerTreeMapCanvasBridge, QgsLayerTreeView, QgsMapCanvas
    from qgis.core import QgsLayerTreeModel
    from qgis.PyQt.QtWidgets import QHBoxLayout, QWidget
    window = QWidget()
    layout = QHBoxLayout(window)
    model = QgsLayerTreeModel(root)
    model.setFlag(QgsLayerTreeModel.ShowLegend)
    view = QgsLayerTreeView()
    view.setModel(model)
    view.setFixedWidth(230)
    canvas = QgsMapCanvas()
    bridge = QgsLayerTreeMapCanvasBridge(root, canvas)
    canvas.setDestinationCrs(visits.crs())
    layout.addWidget(view)
    layout.addWidget(canvas)
    window.resize(1000, 760)
    window.show()
    settle(application)
    bridge.setCanvasLayers()
    canvas.setExtent(visits.extent())
    canvas.refresh()
    canvas.waitWhileRendering()
    view.expandAll()
    settle(application)
    canvas.waitWhileRendering()
    window.grab().save(os.path.join(out, "qgis_map.png"))
    window.close()
    project.clear()
    os.remove(output)
    application.exitQgis()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
