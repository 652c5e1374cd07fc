import subprocess

import velkin


def test_version():
    assert velkin.__version__ == "0.3.0"


def test_module_exports_only_its_entry_points():
    listing = subprocess.check_output(["nm", "-D", "--defined-only", velkin._velkin.__file__])
    names = {line.split()[-1] for line in listing.decode().splitlines()}
    assert {name for name in names if not name.startswith("tivak_")} == {"PyInit__velkin"}
