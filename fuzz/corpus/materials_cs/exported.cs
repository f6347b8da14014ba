//
// materials.cs exported by M4TR
//

new TerrainMaterial()
{
	internalName = "grass";
	diffuseMap = "art/terrains/grass";
	diffuseSize = "512";
	detailSize = "10";
	Enabled = "1";
	isManaged = "1";
};

