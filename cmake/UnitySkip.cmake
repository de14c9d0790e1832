# Files compiled on their own instead of in their subsystem's unity batch,
# each with its reason. None at present: a file whose file-local helpers
# share names with a neighbour's is mended by sharing the helper or giving
# it a distinctive name, not listed here.
kyr_unity_exclude()
