"""The families of the library as cmake/QuorvexFamilies.cmake declares them, in order."""
import os
import re


def families(top):
    with open(os.path.join(top, "cmake", "QuorvexFamilies.cmake")) as f:
        return re.findall(r"^quorvex_family\((\w+)", f.read(), re.MULTILINE)


def layer_families(top):
    """The families that declare a header of the layer, include/quorvex/<name>.hpp, in order."""
    with open(os.path.join(top, "cmake", "QuorvexFamilies.cmake")) as f:
        return re.findall(r"^quorvex_family\((\w+)[^)\n]*\bLAYER\b", f.read(), re.MULTILINE)


def code_folders(top):
    """The folders that hold the library's code: one per family, and the public headers."""
    return families(top) + ["include"]
