// desktop bridge: not written yet
