PXW placeholder song, not a real module
