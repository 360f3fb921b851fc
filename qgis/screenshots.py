"""The pictures of docs/qgis.md, taken in QGIS itself (under Xvfb, by
scripts/qgis-screenshots.sh): the Visit density dialog, with terra's
elevation raster and Luxembourg's communes loaded, and its result on the
map, styled as the plugin styles it, with its legend; and the network of
Patch connectivity between the cantons, its links as the plugin styles them.
Usage: python3 qgis/screenshots.py OUT-FOLDER STARTS.gpkg
       python3 qgis/screenshots.py --network OUT-FOLDER CANTONS.gpkg MORTALITY.tif
(the network in a QGIS of its own, which it leaves without QGIS's
teardown)."""
import os
import sys

from qgis.core import (QgsApplication, QgsFillSymbol, QgsMarkerSymbol,
                       QgsProcessingContext, QgsProcessingFeedback, QgsProject,
                       QgsRasterLayer, QgsVectorLayer)

TERRA = "/usr/lib/R/site-library/terra/ex"


def settle(application):
    for _ in range(40):
        application.processEvents()


def map_window(project, crs, extent, application, path):
    """Grabs a map canvas of the project's layers beside its legend."""
    from qgis.gui import QgsLayerTreeMapCanvasBridge, QgsLayerTreeView, QgsMapCanvas
    from qgis.core import QgsLayerTreeModel
    from qgis.PyQt.QtWidgets import QHBoxLayout, QWidget
    root = project.layerTreeRoot()
    window = QWidget()
    layout = QHBoxLayout(window)
    model = QgsLayerTreeModel(root)
    model.setFlag(QgsLayerTreeModel.ShowLegend)
    view = QgsLayerTreeView()
    view.setModel(model)
    view.setFixedWidth(230)
    canvas = QgsMapCanvas()
    bridge = QgsLayerTreeMapCanvasBridge(root, canvas)
    canvas.setDestinationCrs(crs)
    layout.addWidget(view)
    layout.addWidget(canvas)
    window.resize(1000, 760)
    window.show()
    settle(application)
    bridge.setCanvasLayers()
    canvas.setExtent(extent)
    canvas.refresh()
    canvas.waitWhileRendering()
    view.expandAll()
    settle(application)
    canvas.waitWhileRendering()
    window.grab().save(path)
    window.close()
    return window, view, canvas, bridge, model   # alive until the caller is done


def start():
    """QGIS with Processing and this tree's plugin loaded."""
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
    return application, plugin


def network(out, cantons_path, mortality_path):
    """Patch connectivity between the cantons, a chance of death falling
    with the elevation: the links over the cantons and the elevation."""
    application, plugin = start()
    from random_move.styles import style_links_layer
    project = QgsProject.instance()
    elev = QgsRasterLayer(os.path.join(TERRA, "elev.tif"), "elev")
    cantons = QgsVectorLayer(cantons_path, "cantons", "ogr")
    cantons.renderer().setSymbol(QgsFillSymbol.createSimple(
        {"color": "0,0,0,0", "outline_color": "40,40,40", "outline_width": "0.4"}))
    registry = QgsApplication.processingRegistry()
    algorithm = registry.createAlgorithmById("random_move:patch_connectivity")
    links_path = os.path.join(out, ".qgis_links.gpkg")
    deaths_path = os.path.join(out, ".qgis_deaths.tif")
    table_path = os.path.join(out, ".qgis_links.csv")
    context, feedback = QgsProcessingContext(), QgsProcessingFeedback()
    results, ok = algorithm.run({"RASTER": elev, "RANDOM_STARTS": 10000, "MOVES": 1000,
                                 "SHIFT_SIZE": 1000, "SEED": "1", "PATCHES": cantons,
                                 "PATCH_FIELD": "id", "MORTALITY": mortality_path,
                                 "TABLE": table_path, "LINKS": links_path,
                                 "DEATHS": deaths_path}, context, feedback)
    assert ok, "the patch connectivity failed"
    links = QgsVectorLayer(links_path, "links (seed 1): width by share", "ogr")
    links.setSubsetString('"reached" >= 30')
    style_links_layer(links)
    project.addMapLayers([links, cantons, elev])
    kept = map_window(project, elev.crs(), elev.extent(), application,
                      os.path.join(out, "qgis_network.png"))
    project.clear()
    for path in (links_path, deaths_path, table_path, table_path + "t"):
        os.remove(path)
    # QGIS 3.22 crashes in its teardown after this canvas (with the
    # plugin's styling or without it); the picture is saved, so leave now.
    del kept, plugin
    sys.stdout.flush()
    os._exit(0)


def main(out, starts_path):
    application, plugin = start()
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

    kept = map_window(project, visits.crs(), visits.extent(), application,
                      os.path.join(out, "qgis_map.png"))
    project.clear()
    os.remove(output)
    del kept, plugin
    application.exitQgis()


if __name__ == "__main__":
    if sys.argv[1] == "--network":
        network(*sys.argv[2:5])
    else:
        main(sys.argv[1], sys.argv[2])
