import velkin

print("Velkin", velkin.__version__)
