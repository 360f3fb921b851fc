"""The package's modules stand on each other in one direction: no module
imports, at its top or inside a function, one that leads back to it. A
circle would make each of its modules depend on the order the others are
first imported in, and hides which one owns what they share."""
import ast
import os

from conftest import SOURCE_DIR

PACKAGE = os.path.join(SOURCE_DIR, "python", "src", "random_move")


def package_imports(path):
    """The package's own modules that the file at `path` imports anywhere."""
    with open(path, encoding="utf-8") as source:
        tree = ast.parse(source.read(), path)
    names = set()
    for node in ast.walk(tree):
        if isinstance(node, ast.ImportFrom) and node.level == 1:
            if node.module:  # from .module import name
                names.add(node.module.split(".")[0])
            else:  # from . import module
                names.update(alias.name for alias in node.names)
        elif isinstance(node, ast.ImportFrom) and node.module and (
                node.module == "random_move" or node.module.startswith("random_move.")):
            names.add(node.module.split(".")[1] if "." in node.module else "__init__")
    return names


def test_no_module_imports_one_that_leads_back_to_it():
    modules = {name[:-3] for name in os.listdir(PACKAGE) if name.endswith(".py")}
    assert {"__init__", "_landscape", "_rasters"} <= modules
    edges = {module: sorted(package_imports(os.path.join(PACKAGE, module + ".py")) & modules)
             for module in modules}
    # Depth first; a module met again while it is still open closes a circle.
    state = {}
    trail = []

    def visit(module):
        state[module] = "open"
        trail.append(module)
        for imported in edges[module]:
            if state.get(imported) == "open":
                circle = trail[trail.index(imported):] + [imported]
                raise AssertionError("import circle: " + " -> ".join(circle))
            if imported not in state:
                visit(imported)
        trail.pop()
        state[module] = "done"

    for module in sorted(modules):
        if module not in state:
            visit(module)
