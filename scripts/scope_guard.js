// scope guard: not written yet
