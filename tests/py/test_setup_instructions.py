"""The README's set-up section agrees with the Makefile that it describes."""

import re
from pathlib import Path

ROOT = Path(__file__).parents[2]


def section(text, title):
    return text.split(f"## {title}\n", 1)[1].split("\n## ", 1)[0]


def makefile_variable(makefile, name):
    """The words of a `NAME := ...` list, across continued lines."""
    value = re.search(rf"^{name} :?= (.*?)(?<!\\)$", makefile, re.M | re.S)[1]
    return re.sub(r"\$\((\w+)\)", lambda m: makefile_variable(makefile, m[1]), value).split()


def test_the_set_up_section_names_what_the_makefile_takes():
    makefile, readme = (ROOT / "Makefile").read_text(), (ROOT / "README.md").read_text()
    setup = section(readme, "Build and install")
    # The variables that a user may set, and the example that `make demo` solves.
    for name in re.findall(r"`make (\w+)=", setup):
        assert re.search(rf"^{name} \?= ", makefile, re.M), name
    assert {"JOBS", "PYTHON"} <= set(re.findall(r"`make (\w+)=", setup))
    demo = re.search(r"^demo: .*\n\t.* (examples/\S+\.py)$", makefile, re.M)[1]
    assert re.search(rf"^make demo +# .*{re.escape(demo)}$", setup, re.M)
    # The packages of the install line are those that `make build` installs, and the line has no
    # sudo that a root without one would lack.
    install = re.search(r"^SUDO=.*?apt-get install (.*?)\n(?!    )", setup, re.M | re.S)[1]
    assert set(makefile_variable(makefile, "BUILD_PACKAGES")) <= set(install.split()) - {"\\"}
    assert not re.search(r"^\s*sudo ", setup, re.M)
    assert "CMAKE_BUILD_PARALLEL_LEVEL=" in setup and "pip install -v" in setup
