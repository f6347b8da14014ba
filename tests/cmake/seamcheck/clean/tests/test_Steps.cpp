// Tests may name anything: they are not product code.
void maps_SetClampForTests(int);
CMapGroup* MapGroupOrNull();
