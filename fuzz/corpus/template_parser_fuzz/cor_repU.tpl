# Correspondent sheet (envelope): sender block upper left, recipient block lower right.
# Everything is placed on the page, so the sheet prints once from the first row of DataView1.
template cor_repU
  paper code=256 width=210 height=110 orientation=portrait
  dataview DataView1 connection=RvDataSetConnection1
    field S_NAME type=text size=201
    field S_ADDR type=text size=256
    field S_CITY type=text size=21
    field S_PCODE type=text size=5
    field R_NAME type=text size=201
    field R_ADDR type=text size=256
    field R_CITY type=text size=21
    field R_PCODE type=text size=5
    field R_COMENT type=text size=151
  page Page1 clipmargins=yes
    params s1 s2 s3 podatel polu4atel
    # Listed in drawing order.
    datatext DataText1 left=40.23 top=32.0 width=66.5 view=DataView1 expr="S_NAME" size=9 bold=yes
    datatext DataText3 left=40.23 top=45.2 width=66.5 view=DataView1 expr="Param.s1" size=8
    datatext DataText4 left=85.34 top=66.0 width=68.4 view=DataView1 expr="R_NAME" size=9 bold=yes
    datatext DataText6 left=85.34 top=79.8 width=68.4 view=DataView1 expr="Param.s2" size=8
    datatext DataText7 left=85.34 top=85.3 width=68.4 view=DataView1 expr="Param.s3" size=8
    datatext DataText8 left=40.23 top=24.9 width=25.4 view=DataView1 expr="Param.podatel" size=10
    datatext DataText9 left=85.34 top=61.0 width=33.8 view=DataView1 expr="Param.polu4atel" size=10
    datamemo DataMemo1 left=85.34 top=71.1 width=68.4 height=8.1 view=DataView1 expr="R_ADDR" size=8
    datamemo DataMemo2 left=40.23 top=36.8 width=65.8 height=7.1 view=DataView1 expr="S_ADDR" size=9
