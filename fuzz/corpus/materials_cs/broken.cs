new TerrainMaterial()
{
	internalName = "unterminated
	key = "v";
