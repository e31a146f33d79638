template bands
  paper code=-1 orientation=landscape
  params title
  dataview Docs connection=RvDataSetConnection1
    field DOC_ID type=integer
    field DOC_ABOUT type=memo size=2000
  dataview Res connection=RvDataSetConnection2
    field RES_ID type=integer
  page Page1
    text Title left=10 top=5 width=100 text="Register ""A""" size=14 bold=yes align=center
    datatext Pg left=150 top=5 expr="'page ' + Report.CurrentPage + ' / ' + Report.TotalPages"
    region R left=10 top=20 width=190 height=250
      band Head height=8 controller=Body role=header occasions=first,newpage
        hline H1 left=0 top=7 width=190
      band Body height=6 data=Docs
        datamemo About left=20 top=0 width=150 height=6 expr="DOC_ABOUT" truncate=yes
        box Frame left=0 top=0 width=190 height=6
      band Detail height=5 data=Res controller=Body role=detail masterkey=DOC_ID detailkey=RES_ID
        datatext Rid left=30 top=0 expr="Res.RES_ID & Param.title;" color=#102030
        vline V1 left=0 top=0 height=5
      band Foot height=5 controller=Body role=footer
        bitmap Logo left=0 top=0 width=10 height=5 filelink=pMyReportImage
        metafile Chart left=20 top=0 width=10 height=5 view=Docs field=DOC_ID
