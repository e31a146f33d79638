# Daily register: a framed title block before the first document, one framed block
# per document, and a footer with page label and print time on every sheet.
template DayRep_U
  paper code=9 orientation=default
  params s1 s2 s3 chujd_nom napravlenie about str
  dataview DataView1 connection=RvDataSetConnection1
    field DOC_ID type=integer
    field DOC_IDTXT type=text size=26
    field DOC_DTZAV type=datetime
    field DOC_ABOUT type=memo
    field DOC_DTCLOSE type=datetime
    field DOC_EXTID type=text size=31
    field DOC_HOW type=integer
    field COR_NAME type=text size=201
    field COR_CITY type=text size=21
    field DEST_TXT type=text size=46
    field RES_TXT type=text size=46
    field DOC_TXTTYPE type=text size=46
    field DOC_OLDID type=text size=26
    field DOC_IDSORT type=text size=51
    field REGIND_TXT type=text size=11
  page Page1
    region Region1 left=14.5 top=7.6 width=190.8 height=269.2
      # The title block belongs to the data band: no documents, no title.
      band Band1 height=17.8 controller=DataBand1 role=header occasions=first
        box Rectangle1 left=0.0 top=0.0 width=191.0 height=17.8
        datatext DataText1 left=0.8 top=0.0 width=189.2 expr="Param.s1" size=16 bold=yes align=center
        datatext DataText2 left=0.8 top=10.2 width=189.2 expr="Param.s2" size=14 bold=yes align=center
      band DataBand1 height=23.6 data=DataView1 occasions=first,newpage
        box Rectangle2 left=0.0 top=0.0 width=191.0 height=23.1
        datatext DataText3 left=0.9 top=0.0 width=27.9 expr="DOC_TXTTYPE" size=8
        datatext DataText4 left=0.9 top=5.1 width=27.9 expr="Param.napravlenie" size=8
        datatext DataText7 left=87.6 top=0.0 width=46.5 expr="Param.chujd_nom + DOC_EXTID" size=8
        datatext DataText5 left=29.2 top=5.1 width=104.6 expr="DEST_TXT" size=8
        datatext DataText6 left=29.2 top=0.0 width=58.2 expr="DOC_IDTXT + '/' + DOC_DTZAV" size=9 bold=yes
        datamemo DataMemo1 left=0.9 top=11.2 width=189.5 height=10.2 expr="Param.about + ' ' + DOC_ABOUT" size=8
        vline VLine1 left=134.4 top=-0.3 height=9.9
        hline HLine1 left=0.0 top=9.7 width=190.4
        datamemo DataMemo2 left=135.6 top=0.0 width=54.6 height=12.7 expr="DataView1.COR_NAME" font="MS Sans Serif" size=9
    region Region2 left=14.2 top=279.4 width=191.3 height=12.7
      band Band2 height=5.1 occasions=first,newpage
        box Rectangle3 left=0.3 top=0.0 width=190.5 height=5.1
        datatext DataText10 left=124.5 top=0.0 width=63.5 expr="Report.DateShort + ' ' + Report.TimeShort" align=right
        datatext DataText9 left=2.5 top=0.0 width=71.1 expr="Param.str + Report.CurrentPage"
