new TerrainMaterial()
{
   detailSize=10;
   Enabled = 1;
   // note = "x";
   name = "a } \"b\" \\ c"; // tail
}
new TerrainMaterial(named)
{
 internalName = "skip";
}
