"""Test problems and independent references for the Python tests."""
