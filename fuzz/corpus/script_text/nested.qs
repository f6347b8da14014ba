  set   x   <add x 1>  
